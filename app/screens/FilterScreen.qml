import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillbarge

// Which notes to copy: by kind and by label, with the number of notes that the choice
// selects.
ScreenWrapper {
    id: screen
    objectName: "filterScreen"
    title: "Filters"

    FilterScreenState {
        id: screenState
        app: screen.app
        view: screen
    }

    // A kind card or a label chip: a check box that only shows, the text and the count;
    // a tap anywhere on it toggles.
    component ChoiceCard: Pane {
        id: card
        property string text
        property string countText
        property bool selected
        signal tapped

        Material.elevation: 2
        padding: 8
        rightPadding: 16
        contentWidth: choiceRow.implicitWidth
        contentHeight: choiceRow.implicitHeight

        Row {
            id: choiceRow
            spacing: 4
            CheckBox {
                objectName: "choiceCheck"
                anchors.verticalCenter: parent.verticalCenter
                checked: card.selected
                Material.accent: Material.Indigo
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Label {
                    text: card.text
                    font.pointSize: 16
                }
                Label {
                    text: card.countText
                    font.pointSize: 10
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: card.tapped()
        }
    }

    component TextLink: Label {
        id: link
        signal activated
        color: "blue"
        font.underline: true
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: link.activated()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: content.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            // Always shown when the page is taller than the window, so nothing below
            // the fold goes unnoticed.
            ScrollBar.vertical: ScrollBar {
                id: scrollBar
                policy: size < 1.0 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Column {
                id: content
                // Keeps the text clear of the scroll bar when there is one.
                width: scroller.width - (scrollBar.policy === ScrollBar.AlwaysOn ? scrollBar.width + 8 : 0)
                spacing: 32

                InstructionsWidget {
                    app: screen.app
                    assetPath: "assets/text/instructions_filter.md"
                    width: parent.width
                }

                Label {
                    objectName: "selectedCountText"
                    text: screenState.countText
                    font.bold: true
                }

                Flow {
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: screenState.kinds
                        ChoiceCard {
                            required property var modelData
                            objectName: modelData.key + "KindCard"
                            text: modelData.text
                            countText: modelData.countText
                            selected: modelData.selected
                            // qmllint disable unqualified
                            onTapped: screenState.toggleKind(modelData.key)
                            // qmllint enable unqualified
                        }
                    }
                }

                MenuSeparator {
                    width: parent.width
                }

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10
                    Label {
                        objectName: "selectedLabelsText"
                        text: screenState.labelCountText
                        font.bold: true
                    }
                    TextLink {
                        objectName: "selectAllLink"
                        text: "Select all"
                        onActivated: screenState.selectAll()
                    }
                    TextLink {
                        objectName: "selectNoneLink"
                        text: "Select none"
                        onActivated: screenState.selectNone()
                    }
                }

                Flow {
                    objectName: "labelChips"
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: screenState.labels
                        ChoiceCard {
                            required property var modelData
                            required property int index
                            objectName: "labelChip" + index
                            text: modelData.text
                            countText: modelData.countText
                            selected: modelData.selected
                            // qmllint disable unqualified
                            onTapped: screenState.toggleLabel(modelData.name)
                            // qmllint enable unqualified
                        }
                    }
                }

                Item {
                    width: 1
                    height: 16
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true

            Button {
                objectName: "backButton"
                text: "Takeout archives"
                flat: true
                font.capitalization: Font.MixedCase
                icon.source: "qrc:/Quillbarge/widgets/icons/back.svg"
                background: Rectangle {
                    implicitHeight: 36
                    radius: 4
                    color: "transparent"
                    border.color: Material.color(Material.Grey)
                }
                onClicked: screenState.back()
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "copyNotesButton"
                highlighted: true
                enabled: screenState.anySelected
                text: "Copy notes"
                font.capitalization: Font.MixedCase
                icon.source: "qrc:/Quillbarge/widgets/icons/forward.svg"
                LayoutMirroring.enabled: true
                onClicked: screenState.proceed()
            }
        }
    }
}

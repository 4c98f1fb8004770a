import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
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

    // A kind card or a label chip, made from a row of the state's models: a check box that
    // only shows the choice, the text and the count. The whole card is the one control: a
    // click anywhere on it, or Space or Return while it has the focus, toggles the choice
    // through the state.
    component ChoiceCard: CheckBox {
        id: card

        required property int index
        required property string key
        required property string cardText
        required property string title
        required property string countText
        required property bool selected
        property string iconSource

        text: card.cardText
        checked: card.selected
        // The choice changes only through the state, which then updates `selected`.
        nextCheckState: function() {
            return card.checkState;
        }
        padding: 10
        leftPadding: 12
        rightPadding: 16
        spacing: 8
        hoverEnabled: true

        contentItem: Row {
            leftPadding: card.indicator.width + card.spacing
            spacing: 10
            Image {
                visible: card.iconSource.length > 0
                anchors.verticalCenter: parent.verticalCenter
                source: card.iconSource
                sourceSize.width: 24
                sourceSize.height: 24
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                // Lines of the font's own height, whatever fallback font a name is drawn
                // in, so that chips in different scripts are of one height.
                Label {
                    height: titleMetrics.height
                    verticalAlignment: Text.AlignVCenter
                    text: card.title
                    font.pointSize: 16
                }
                Label {
                    height: countMetrics.height
                    verticalAlignment: Text.AlignVCenter
                    text: card.countText
                    font.pointSize: 10
                }
            }
        }

        FontMetrics {
            id: titleMetrics
            font.pointSize: 16
        }
        FontMetrics {
            id: countMetrics
            font.pointSize: 10
        }

        background: Rectangle {
            radius: 8
            color: card.Material.backgroundColor
            layer.enabled: true
            layer.effect: ElevationEffect {
                elevation: 2
            }
        }

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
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
                            objectName: key + "KindCard"
                            iconSource: "qrc:/Quillbarge/widgets/icons/kind_" + key + ".svg"
                            // qmllint disable unqualified
                            onClicked: screenState.toggleKind(key)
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
                            objectName: "labelChip" + index
                            // qmllint disable unqualified
                            onClicked: screenState.toggleLabel(key)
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

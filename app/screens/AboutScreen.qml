import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillbarge

// About: the name, the version, the logo, the about page and three facts about the system.
Page {
    id: screen
    objectName: "aboutScreen"

    required property AppContext app

    AboutScreenState {
        id: about
        app: screen.app
        view: screen
    }

    // The back arrow stays in every state, so that a page that failed to load is no dead end.
    header: AppToolBar {
        title: about.htmlStatus === "ready" ? "About" : ""
        leading: ToolButton {
            objectName: "backButton"
            icon.source: "qrc:/Quillbarge/widgets/icons/back.svg"
            icon.color: "white"
            Accessible.name: qsTr("Back")
            onClicked: screen.app.navigator.pop()
        }
    }

    BusyIndicator {
        objectName: "aboutSpinner"
        anchors.centerIn: parent
        visible: about.htmlStatus === "loading"
        running: visible
    }

    Label {
        objectName: "aboutError"
        anchors.centerIn: parent
        visible: about.htmlStatus === "failed"
        text: about.htmlError
    }

    component InfoRow: ItemDelegate {
        id: infoRow
        property string value
        property string label
        property url iconSource

        Layout.fillWidth: true
        contentItem: RowLayout {
            spacing: 24
            Image {
                source: infoRow.iconSource
                sourceSize.width: 24
                sourceSize.height: 24
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label {
                    objectName: "infoValue"
                    text: infoRow.value
                    font.pixelSize: 16
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
                Label {
                    text: infoRow.label
                    color: Material.secondaryTextColor
                    Layout.fillWidth: true
                }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        visible: about.htmlStatus === "ready"
        contentHeight: page.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
        }

        ColumnLayout {
            id: page
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12

            Label {
                objectName: "aboutTitle"
                text: "Quillbarge"
                font.pixelSize: 30
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                objectName: "aboutVersion"
                text: "Version " + about.appVersion
                font.pixelSize: 12
                Layout.alignment: Qt.AlignHCenter
            }
            Image {
                source: "qrc:/assets/graphics/quill_barge_flat.png"
                fillMode: Image.PreserveAspectFit
                Layout.preferredWidth: 200
                Layout.preferredHeight: implicitHeight > 0 ? 200 * implicitHeight / implicitWidth : 0
                Layout.alignment: Qt.AlignHCenter
                Accessible.name: "Quillbarge app logo"
            }
            Label {
                objectName: "aboutHtml"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.RichText
                font.pixelSize: screen.font.pixelSize > 0 ? screen.font.pixelSize : 20
                text: about.html
                onLinkActivated: link => {
                    if (link.length > 0)
                        about.openLink(link);
                }
                HoverHandler {
                    cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
            MenuSeparator {
                Layout.fillWidth: true
            }
            InfoRow {
                objectName: "osRow"
                value: about.operatingSystem
                label: "Operating System"
                iconSource: "qrc:/Quillbarge/widgets/icons/computer.svg"
            }
            InfoRow {
                objectName: "localeRow"
                value: about.localeName
                label: "Locale"
                iconSource: "qrc:/Quillbarge/widgets/icons/globe.svg"
            }
            InfoRow {
                objectName: "versionRow"
                value: about.appVersion
                label: "App version"
                iconSource: "qrc:/Quillbarge/widgets/icons/numbers.svg"
            }
        }
    }
}

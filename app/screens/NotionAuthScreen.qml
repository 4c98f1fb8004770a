import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillbarge

// The Notion connection: the browser login, the pasted token as a fallback, and the way
// on to the Takeout archives once the token is verified.
ScreenWrapper {
    id: screen
    objectName: "notionAuthScreen"
    title: "Notion Login"

    NotionAuthScreenState {
        id: screenState
        app: screen.app
        view: screen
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
                    assetPath: screenState.instructionsAsset
                    width: parent.width
                }

                // The browser login, only in builds that name the OAuth client and relay.
                Button {
                    objectName: "loginWithNotionButton"
                    visible: screenState.loginAvailable
                    anchors.horizontalCenter: parent.horizontalCenter
                    highlighted: true
                    enabled: !screenState.busy
                    text: "Login with Notion"
                    font.capitalization: Font.MixedCase
                    icon.source: "qrc:/Quillbarge/widgets/icons/login.svg"
                    onClicked: screenState.loginWithNotion()
                }

                MenuSeparator {
                    objectName: "loginDivider"
                    visible: screenState.loginAvailable
                    width: parent.width
                }

                Column {
                    width: parent.width
                    spacing: 4

                    Label {
                        objectName: "tokenLabel"
                        leftPadding: 12
                        font.pixelSize: 12
                        color: Material.color(Material.Indigo)
                        text: screenState.loginAvailable ? "Notion Token (Fallback)" : "Notion Token"
                    }
                    TextField {
                        id: tokenField
                        objectName: "tokenField"
                        width: parent.width
                        text: screenState.tokenText
                        selectByMouse: true
                        Material.accent: screenState.tokenError.length > 0 ? Material.Red
                                                                     : Material.Indigo
                        onTextEdited: screenState.editToken(text)
                    }
                    Label {
                        objectName: "tokenHelperText"
                        width: parent.width
                        leftPadding: 12
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: screenState.tokenError.length > 0 ? Material.color(Material.Red)
                                                           : Material.hintTextColor
                        text: screenState.tokenError.length > 0
                              ? screenState.tokenError
                              : screenState.loginAvailable
                                ? "If the login above doesn't return you to the app, paste the token here."
                                : "Paste your integration's secret here."
                    }
                }

                BusyIndicator {
                    objectName: "verifyingIndicator"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: screenState.busy
                    running: screenState.busy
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
                text: "Back"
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
                objectName: "takeoutArchivesButton"
                highlighted: true
                enabled: !screenState.busy && tokenField.text.length > 0
                text: "Takeout archives"
                font.capitalization: Font.MixedCase
                icon.source: "qrc:/Quillbarge/widgets/icons/forward.svg"
                LayoutMirroring.enabled: true
                onClicked: screenState.verifyAndProceed()
            }
        }
    }
}

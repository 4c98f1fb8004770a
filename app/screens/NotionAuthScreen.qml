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

                // An outlined field with its label above and its hint or error below, all
                // three starting where the field's text starts.
                Column {
                    id: tokenGroup

                    readonly property bool failed: screenState.tokenError.length > 0
                    readonly property color accent: failed ? Material.color(Material.Red)
                                                           : Material.color(Material.Indigo)

                    width: parent.width
                    spacing: 4

                    Label {
                        objectName: "tokenLabel"
                        leftPadding: tokenField.leftPadding
                        font.pixelSize: 12
                        color: tokenGroup.accent
                        text: screenState.loginAvailable ? "Notion Token (Fallback)" : "Notion Token"
                    }
                    TextField {
                        id: tokenField
                        objectName: "tokenField"
                        // The screen opens with the focus here, so a secret pasted or
                        // typed on arrival goes in.
                        focus: true
                        width: parent.width
                        text: screenState.tokenText
                        selectByMouse: true
                        // The token is a secret: hidden like a password until the user asks
                        // to see it.
                        echoMode: showTokenButton.checked ? TextInput.Normal : TextInput.Password
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                          | Qt.ImhNoAutoUppercase
                        leftPadding: 12
                        rightPadding: showTokenButton.width + 4
                        topPadding: 12
                        bottomPadding: 12
                        Material.accent: tokenGroup.accent
                        background: Rectangle {
                            implicitWidth: 120
                            implicitHeight: 48
                            radius: 4
                            color: "transparent"
                            border.width: tokenField.activeFocus ? 2 : 1
                            border.color: tokenField.activeFocus || tokenGroup.failed
                                          ? tokenGroup.accent
                                          : tokenField.hovered ? Material.primaryTextColor
                                                               : Material.hintTextColor
                        }
                        onTextEdited: screenState.editToken(text)
                        // Return in the field goes on, as "Takeout archives" does.
                        onAccepted: {
                            if (takeoutArchivesButton.enabled)
                                screenState.verifyAndProceed();
                        }

                        ToolButton {
                            id: showTokenButton
                            objectName: "showTokenButton"
                            anchors.right: parent.right
                            anchors.rightMargin: 2
                            anchors.verticalCenter: parent.verticalCenter
                            implicitWidth: 44
                            implicitHeight: 44
                            checkable: true
                            icon.source: checked ? "qrc:/Quillbarge/widgets/icons/visibility_off.svg"
                                                 : "qrc:/Quillbarge/widgets/icons/visibility.svg"
                            Accessible.name: checked ? qsTr("Hide token") : qsTr("Show token")
                            ToolTip.visible: hovered
                            ToolTip.delay: 500
                            ToolTip.text: checked ? qsTr("Hide token") : qsTr("Show token")
                        }
                    }
                    Label {
                        objectName: "tokenHelperText"
                        width: parent.width
                        leftPadding: tokenField.leftPadding
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: tokenGroup.failed ? tokenGroup.accent : Material.hintTextColor
                        text: tokenGroup.failed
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
                id: takeoutArchivesButton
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

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillbarge

// The greeting, the agreement to the privacy policy and terms of use, and "Notion Login".
ScreenWrapper {
    id: screen
    objectName: "welcomeScreen"
    title: "Welcome to Quillbarge"

    WelcomeScreenState {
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
                spacing: 30

                Image {
                    objectName: "welcomePicture"
                    visible: screenState.pictureSource.length > 0
                    source: screenState.pictureSource
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(screen.width / 2, 158)
                    fillMode: Image.PreserveAspectFit
                    Accessible.name: "Quillbarge holding a note"
                }

                InstructionsWidget {
                    app: screen.app
                    assetPath: "assets/text/welcome.md"
                    width: parent.width
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            CheckBox {
                id: agreeBox
                objectName: "agreeCheckBox"
                // The screen opens with the focus here, not on the link of the text above:
                // Space on arrival gives the agreement that the way on needs.
                focus: true
                checked: screenState.agreed
                onToggled: screenState.agreed = checked
            }

            Flow {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                // Between a link and the words beside it, in place of a space: room for the
                // focus mark around the link (5 beyond it) and its gap from words (3). The
                // parts are whole pixels wide, so the mark is drawn where it is laid out.
                spacing: 8

                component Plain: Label {
                    width: Math.ceil(implicitWidth)
                    color: "black"
                    font.pointSize: 14
                }
                component Link: TextLink {
                    width: Math.ceil(implicitWidth)
                    font.pointSize: 14
                }

                Plain { text: "Agree to the" }
                Link {
                    objectName: "privacyPolicyLink"
                    text: "Privacy Policy"
                    onActivated: screenState.openPrivacyPolicy()
                }
                Plain { text: "and" }
                Link {
                    objectName: "termsOfUseLink"
                    text: "Terms of Use"
                    onActivated: screenState.openTermsOfUse()
                }
                Plain { text: "." }
            }

            Item { implicitWidth: 8 }

            Button {
                objectName: "notionLoginButton"
                highlighted: true
                enabled: screenState.agreed
                text: "Notion Login"
                font.capitalization: Font.MixedCase
                icon.source: "qrc:/Quillbarge/widgets/icons/forward.svg"
                LayoutMirroring.enabled: true
                Layout.maximumWidth: 220
                onClicked: screenState.proceed()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillbarge

// The settings that the next copy run uses; every change is stored in UserInputs at once.
Page {
    id: screen
    objectName: "settingsScreen"

    required property AppContext app
    readonly property UserInputs inputs: app.userInputs

    SettingsScreenState {
        id: settings
        app: screen.app
        view: screen
    }

    header: AppToolBar {
        title: "\u2699\uFE0F Settings"
        leading: ToolButton {
            objectName: "backButton"
            icon.source: "qrc:/Quillbarge/widgets/icons/back.svg"
            icon.color: "white"
            Accessible.name: qsTr("Back")
            onClicked: screen.app.navigator.pop()
        }
    }

    component RowIcon: Image {
        sourceSize.width: 24
        sourceSize.height: 24
        Layout.preferredWidth: 24
        Layout.preferredHeight: 24
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 4
    }

    component RowTitle: Label {
        font.bold: true
        font.pixelSize: 16
        Layout.fillWidth: true
    }

    component RowText: Label {
        wrapMode: Text.Wrap
        color: Material.secondaryTextColor
        Layout.fillWidth: true
    }

    Flickable {
        anchors.fill: parent
        // The same gap under the title bar as on the other screens.
        contentHeight: list.y + list.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: list
            y: 16
            width: parent.width
            spacing: 0

            ItemDelegate {
                objectName: "squashRow"
                Layout.fillWidth: true
                padding: 16
                onClicked: screen.inputs.squashAttachments = !screen.inputs.squashAttachments
                contentItem: RowLayout {
                    spacing: 24
                    RowIcon {
                        source: "qrc:/Quillbarge/widgets/icons/compress.svg"
                    }
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        RowTitle {
                            text: "Squash large attachments"
                        }
                        RowText {
                            text: "If checked, images and audio files will be downscaled and compressed to circumvent the 5MB limit imposed by the free Notion plan."
                        }
                    }
                    CheckBox {
                        objectName: "squashCheckBox"
                        checked: screen.inputs.squashAttachments
                        onToggled: screen.inputs.squashAttachments = checked
                    }
                }
            }
            MenuSeparator {
                Layout.fillWidth: true
            }

            Pane {
                Layout.fillWidth: true
                padding: 16
                RowLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 24
                    RowIcon {
                        source: "qrc:/Quillbarge/widgets/icons/hourglass.svg"
                    }
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        RowTitle {
                            text: "HTTP Timeout"
                        }
                        RowText {
                            text: "Adjust the maximum time allowed for network requests."
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            // Room for the slider's focus mark before its value.
                            spacing: 12
                            Slider {
                                id: timeoutSlider
                                objectName: "httpTimeoutSlider"
                                Layout.fillWidth: true
                                from: 5
                                to: 120
                                stepSize: 5
                                snapMode: Slider.SnapAlways
                                value: settings.httpTimeoutSeconds
                                onMoved: settings.httpTimeoutSeconds = Math.trunc(value)
                                ToolTip {
                                    parent: timeoutSlider.handle
                                    visible: timeoutSlider.pressed
                                    text: Math.trunc(timeoutSlider.value) + "s"
                                }
                            }
                            Label {
                                objectName: "httpTimeoutValue"
                                text: settings.httpTimeoutSeconds + "s"
                                font.bold: true
                                Layout.preferredWidth: 48
                            }
                        }
                    }
                }
            }
            MenuSeparator {
                Layout.fillWidth: true
            }

            Pane {
                Layout.fillWidth: true
                padding: 16
                RowLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 24
                    RowIcon {
                        source: "qrc:/Quillbarge/widgets/icons/retry.svg"
                    }
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        RowTitle {
                            text: "Retry Attempts"
                        }
                        RowText {
                            text: "Number of times to retry failed attachment uploads (1-10)."
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            // Room for the slider's focus mark before its value.
                            spacing: 12
                            Slider {
                                id: retrySlider
                                objectName: "maxAttemptsSlider"
                                Layout.fillWidth: true
                                from: 1
                                to: 10
                                stepSize: 1
                                snapMode: Slider.SnapAlways
                                value: settings.maxAttempts
                                onMoved: settings.maxAttempts = Math.trunc(value)
                                ToolTip {
                                    parent: retrySlider.handle
                                    visible: retrySlider.pressed
                                    text: Math.trunc(retrySlider.value)
                                }
                            }
                            Label {
                                objectName: "maxAttemptsValue"
                                text: settings.maxAttempts
                                font.bold: true
                                Layout.preferredWidth: 48
                            }
                        }
                    }
                }
            }
            MenuSeparator {
                Layout.fillWidth: true
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillbarge

// Copy notes: the run's counters, the live log (newest line first) and the run's buttons.
Page {
    id: screen
    objectName: "runScreen"

    required property AppContext app

    readonly property bool active: runState.runStatus === "running" || runState.runStatus === "paused"

    RunScreenState {
        id: runState
        app: screen.app
        view: screen
        onStopConfirmationRequested: stopDialog.open()
        onDeleteOriginalsRequested: names => {
            deleteDialog.names = names;
            deleteDialog.answer = -1;
            deleteDialog.open();
        }
    }

    header: AppToolBar {
        title: "Copy notes"
        leading: ToolButton {
            objectName: "drawerButton"
            icon.source: "qrc:/Quillbarge/widgets/icons/menu.svg"
            icon.color: "white"
            Accessible.name: qsTr("Open navigation menu")
            onClicked: drawer.open()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Pane {
            objectName: "countersPanel"
            visible: runState.hasCounters
            Layout.fillWidth: true
            Material.elevation: 1
            padding: 12

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 10

                Flow {
                    id: counters
                    Layout.fillWidth: true
                    spacing: 24

                    Label {
                        objectName: "archivesCounter"
                        text: ".zip files: " + runState.archivesCount
                    }
                    Label {
                        objectName: "notesCopiedCounter"
                        text: "Notes copied: " + runState.notesCount + " of " + runState.notesToCopy
                    }
                    Label {
                        objectName: "notesSkippedCounter"
                        text: "Notes skipped: " + runState.skippedNotesCount + " of " + runState.notesToCopy
                        color: runState.skippedNotesCount > 0 ? Material.color(Material.Red)
                                                           : Material.foreground
                    }
                    Label {
                        objectName: "attachmentsCopiedCounter"
                        text: "Attachments copied: " + runState.attachmentsCount
                    }
                    Label {
                        objectName: "attachmentsSkippedCounter"
                        text: "Attachments skipped: " + runState.skippedAttachmentsCount
                        color: runState.skippedAttachmentsCount > 0 ? Material.color(Material.Red)
                                                                 : Material.foreground
                    }
                }

                ProgressBar {
                    objectName: "notesProgress"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: runState.progress
                }
            }
        }

        Frame {
            Layout.fillWidth: true
            Layout.fillHeight: true
            padding: 8

            Label {
                objectName: "logPlaceholder"
                anchors.centerIn: parent
                visible: !runState.hasLog
                text: "Press Start to begin uploading notes"
                color: Material.hintTextColor
            }

            ListView {
                id: logView
                objectName: "logList"
                anchors.fill: parent
                visible: runState.hasLog
                clip: true
                model: runState.logModel
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                delegate: Label {
                    required property string lineText
                    required property string lineLevel

                    objectName: "logLine"
                    width: ListView.view.width
                    topPadding: 2
                    bottomPadding: 2
                    wrapMode: Text.Wrap
                    font.pointSize: 12
                    text: lineText
                    color: {
                        switch (lineLevel) {
                        case "critical":
                            return Material.color(Material.Red);
                        case "error":
                            return Material.color(Material.Red, Material.ShadeA200);
                        case "warning":
                            return Material.color(Material.Orange);
                        case "debug":
                            return Material.color(Material.BlueGrey);
                        case "verbose":
                            return Material.color(Material.Grey);
                        default:
                            return "black";
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 16

            Button {
                objectName: "startButton"
                text: "Start"
                icon.source: "qrc:/Quillbarge/widgets/icons/play.svg"
                highlighted: true
                font.capitalization: Font.MixedCase
                font.pixelSize: 18
                Layout.preferredHeight: 56
                Layout.preferredWidth: 150
                enabled: !screen.active
                onClicked: runState.startUploadNotes()
            }
            Button {
                objectName: "pauseButton"
                text: runState.runStatus === "paused" ? "Resume" : "Pause"
                icon.source: "qrc:/Quillbarge/widgets/icons/pause.svg"
                highlighted: true
                font.capitalization: Font.MixedCase
                font.pixelSize: 18
                Layout.preferredHeight: 56
                Layout.preferredWidth: 150
                enabled: screen.active
                onClicked: {
                    if (runState.runStatus === "running")
                        runState.pauseUpload();
                    else if (runState.runStatus === "paused")
                        runState.resumeUpload();
                }
            }
            Button {
                objectName: "stopButton"
                text: "Stop"
                icon.source: "qrc:/Quillbarge/widgets/icons/stop.svg"
                highlighted: true
                font.capitalization: Font.MixedCase
                font.pixelSize: 18
                Layout.preferredHeight: 56
                Layout.preferredWidth: 150
                enabled: screen.active
                onClicked: runState.cancelUpload()
            }
        }

        RowLayout {
            Layout.fillWidth: true

            Button {
                objectName: "filtersButton"
                text: "Filters"
                icon.source: "qrc:/Quillbarge/widgets/icons/back.svg"
                flat: true
                font.capitalization: Font.MixedCase
                enabled: !screen.active
                onClicked: screen.app.navigator.pop()
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "copyLogsButton"
                text: "Copy logs"
                icon.source: "qrc:/Quillbarge/widgets/icons/copy.svg"
                flat: true
                font.capitalization: Font.MixedCase
                enabled: runState.hasLog
                onClicked: runState.copyLogs()
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "exitButton"
                text: "Exit"
                icon.source: "qrc:/Quillbarge/widgets/icons/exit.svg"
                flat: true
                font.capitalization: Font.MixedCase
                enabled: runState.runStatus !== "running"
                onClicked: runState.exitApp()
            }
        }
    }

    AppDrawer {
        id: drawer
        app: screen.app
    }

    Dialog {
        id: stopDialog
        objectName: "stopDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(560, parent ? parent.width - 64 : 560)
        modal: true
        title: "Stop processing?"

        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: "Are you sure you want to stop? The process cannot be resumed and will have to be started over."
        }

        footer: DialogButtonBox {
            Button {
                objectName: "stopDialogCancel"
                text: "Cancel"
                flat: true
                font.capitalization: Font.MixedCase
                onClicked: stopDialog.close()
            }
            Button {
                objectName: "stopDialogStop"
                text: "Stop"
                flat: true
                font.capitalization: Font.MixedCase
                Material.foreground: Material.Red
                onClicked: {
                    runState.confirmStop();
                    stopDialog.close();
                }
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteOriginalsDialog"

        property var names: []
        // 1 for "Yes", 0 for "No", -1 for any other way of closing.
        property int answer: -1

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(560, parent ? parent.width - 64 : 560)
        modal: true
        title: "Delete original files?"
        onClosed: runState.answerDeleteOriginals(answer)

        ColumnLayout {
            width: parent.width
            spacing: 0

            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "The upload is complete. Would you like to delete the original downloaded file(s) to save space on your device?"
            }
            Item {
                Layout.preferredHeight: 16
            }
            Repeater {
                model: deleteDialog.names
                delegate: Label {
                    required property string modelData
                    objectName: "deleteOriginalsName"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    font.pointSize: 12
                    text: "• " + modelData
                }
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "deleteOriginalsNo"
                text: "No"
                flat: true
                font.capitalization: Font.MixedCase
                onClicked: {
                    deleteDialog.answer = 0;
                    deleteDialog.close();
                }
            }
            Button {
                objectName: "deleteOriginalsYes"
                text: "Yes"
                flat: true
                font.capitalization: Font.MixedCase
                onClicked: {
                    deleteDialog.answer = 1;
                    deleteDialog.close();
                }
            }
        }
    }
}

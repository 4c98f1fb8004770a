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
    // Where "Copied to clipboard!" appears: over the log, clear of every button.
    readonly property Item snackBarArea: logFrame

    // A run's figures, each as wide as the widest digit, so that a growing number moves
    // nothing beside it.
    component Figures: Row {
        id: figures
        property int value
        // Room for this many figures, the number set to its right end.
        property int room: 1
        property color color
        property font font

        readonly property string digits: String(figures.value)
        readonly property real figureWidth: {
            let widest = 0;
            for (let digit = 0; digit <= 9; ++digit)
                widest = Math.max(widest, metrics.advanceWidth(String(digit)));
            return Math.ceil(widest);
        }

        leftPadding: Math.max(0, figures.room - figures.digits.length) * figures.figureWidth

        FontMetrics {
            id: metrics
            font: figures.font
        }
        Repeater {
            model: figures.digits.split("")
            Label {
                required property string modelData
                // qmllint disable unqualified
                width: figures.figureWidth
                font: figures.font
                color: figures.color
                // qmllint enable unqualified
                horizontalAlignment: Text.AlignHCenter
                text: modelData
            }
        }
    }

    // One counter: "<label><n>", or "<label><n> of <total>" when a total is given; `text`
    // holds it as one line.
    component CounterText: Row {
        id: counter
        property string label
        property int value
        property int total: -1
        property color color: Material.foreground
        readonly property string text: counter.label + counter.value
                                       + (counter.total >= 0 ? " of " + counter.total : "")

        Label {
            id: caption
            text: counter.label
            color: counter.color
        }
        Figures {
            value: counter.value
            room: counter.total >= 0 ? String(counter.total).length : 1
            color: counter.color
            font: caption.font
        }
        Label {
            visible: counter.total >= 0
            text: " of "
            color: counter.color
        }
        Figures {
            visible: counter.total >= 0
            value: counter.total
            color: counter.color
            font: caption.font
        }
    }

    RunScreenState {
        id: runState
        app: screen.app
        view: screen
        otherDialogOpen: stopDialog.visible || drawer.visible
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

                // Five counters on one line: in equal columns when the widest fits a fifth
                // of the width, else each as wide as it needs with the room left shared
                // out; fewer per line, in equal columns, only when even that does not fit.
                Grid {
                    id: counters
                    readonly property var needs: [archivesCounter.implicitWidth,
                                                  notesCopiedCounter.implicitWidth,
                                                  notesSkippedCounter.implicitWidth,
                                                  attachmentsCopiedCounter.implicitWidth,
                                                  attachmentsSkippedCounter.implicitWidth]
                    readonly property real widest: Math.max(...needs)
                    readonly property real spare: width - 4 * columnSpacing
                                                  - needs.reduce((sum, need) => sum + need, 0)
                    readonly property bool equalColumns: columns < 5
                                                         || 5 * widest + 4 * columnSpacing <= width
                    readonly property real cellWidth: (width - (columns - 1) * columnSpacing) / columns

                    // The width of a counter that needs that much.
                    function widthFor(need: real): real {
                        return counters.equalColumns ? counters.cellWidth
                                                     : need + counters.spare / 5;
                    }

                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    columns: spare >= 0 ? 5
                                        : Math.max(1, Math.min(4, Math.floor((width + columnSpacing)
                                                                             / (widest + columnSpacing))))
                    columnSpacing: 12
                    rowSpacing: 6

                    CounterText {
                        id: archivesCounter
                        objectName: "archivesCounter"
                        width: counters.widthFor(implicitWidth)
                        label: ".zip files: "
                        value: runState.archivesCount
                    }
                    CounterText {
                        id: notesCopiedCounter
                        objectName: "notesCopiedCounter"
                        width: counters.widthFor(implicitWidth)
                        label: "Notes copied: "
                        value: runState.notesCount
                        total: runState.notesToCopy
                    }
                    CounterText {
                        id: notesSkippedCounter
                        objectName: "notesSkippedCounter"
                        width: counters.widthFor(implicitWidth)
                        label: "Notes skipped: "
                        value: runState.skippedNotesCount
                        total: runState.notesToCopy
                        color: runState.skippedNotesCount > 0 ? Material.color(Material.Red)
                                                              : Material.foreground
                    }
                    CounterText {
                        id: attachmentsCopiedCounter
                        objectName: "attachmentsCopiedCounter"
                        width: counters.widthFor(implicitWidth)
                        label: "Attachments copied: "
                        value: runState.attachmentsCount
                    }
                    CounterText {
                        id: attachmentsSkippedCounter
                        objectName: "attachmentsSkippedCounter"
                        width: counters.widthFor(implicitWidth)
                        label: "Attachments skipped: "
                        value: runState.skippedAttachmentsCount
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
            id: logFrame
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
                // The log marks no line. The view's current line is one of the first
                // shown, and every batch inserted above it moves it down; a highlight
                // that followed it would glide after it, eased over the whole distance,
                // for minutes after a long run, redrawing the window all the while.
                highlightFollowsCurrentItem: false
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
                id: startButton
                objectName: "startButton"
                text: "Start"
                icon.source: "qrc:/Quillbarge/widgets/icons/play.svg"
                highlighted: true
                font.capitalization: Font.MixedCase
                font.pixelSize: 18
                Layout.preferredHeight: 56
                Layout.preferredWidth: 150
                enabled: !screen.active
                // Back to Start when the run has ended from Pause or Stop.
                onEnabledChanged: {
                    if (enabled && (pauseButton.focus || stopButton.focus) && screen.activeFocus)
                        forceActiveFocus();
                }
                onClicked: runState.startUploadNotes()
            }
            Button {
                id: pauseButton
                objectName: "pauseButton"
                text: runState.runStatus === "paused" ? "Resume" : "Pause"
                icon.source: runState.runStatus === "paused" ? "qrc:/Quillbarge/widgets/icons/play.svg"
                                                             : "qrc:/Quillbarge/widgets/icons/pause.svg"
                highlighted: true
                font.capitalization: Font.MixedCase
                font.pixelSize: 18
                Layout.preferredHeight: 56
                Layout.preferredWidth: 150
                enabled: screen.active
                // Start gives way to Pause when the run begins: the keyboard stays on the
                // run's buttons.
                onEnabledChanged: {
                    if (enabled && startButton.focus && screen.activeFocus)
                        forceActiveFocus();
                }
                onClicked: {
                    if (runState.runStatus === "running")
                        runState.pauseUpload();
                    else if (runState.runStatus === "paused")
                        runState.resumeUpload();
                }
            }
            Button {
                id: stopButton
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
        focus: true
        title: "Stop processing?"
        // Return at once keeps the run going.
        onOpened: stopDialogCancel.forceActiveFocus()

        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: "Are you sure you want to stop? The process cannot be resumed and will have to be started over."
        }

        footer: DialogButtonBox {
            Button {
                id: stopDialogCancel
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
        // As tall as the list, up to the window's height; a long list scrolls.
        height: parent ? Math.min(implicitHeight, parent.height - 64) : implicitHeight
        modal: true
        focus: true
        // A press outside meant for what stood there before does not dismiss it either.
        closePolicy: runState.offerSettled ? Popup.CloseOnEscape | Popup.CloseOnPressOutside
                                           : Popup.CloseOnEscape
        title: "Delete original files?"
        // Return at once keeps the files.
        onAboutToShow: deleteOriginalsNo.forceActiveFocus()
        onOpened: runState.deleteOriginalsShown()
        onClosed: runState.answerDeleteOriginals(answer)

        Flickable {
            id: offerScroller
            objectName: "deleteOriginalsScroller"
            anchors.fill: parent
            implicitHeight: offer.implicitHeight
            clip: true
            contentWidth: width
            contentHeight: offer.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                id: offerScrollBar
                policy: offerScroller.contentHeight > offerScroller.height
                        ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            ColumnLayout {
                id: offer
                // Clear of the scroll bar when there is one.
                width: offerScroller.width - (offerScrollBar.policy === ScrollBar.AlwaysOn
                                              ? offerScrollBar.width + 8 : 0)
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
        }

        footer: DialogButtonBox {
            Button {
                id: deleteOriginalsNo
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
                // Greyed and deaf for a moment after the offer appears.
                enabled: runState.offerSettled
                onClicked: {
                    deleteDialog.answer = 1;
                    deleteDialog.close();
                }
            }
        }
    }
}

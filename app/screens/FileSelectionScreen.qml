import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillbarge

// Picking and scanning Takeout archives, or the sample archive.
ScreenWrapper {
    id: screen
    objectName: "fileSelectionScreen"
    title: "Takeout archives"

    FileSelectionScreenState {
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
                    assetPath: "assets/text/instructions_file_selection.md"
                    width: parent.width
                }

                Column {
                    width: parent.width
                    spacing: 16

                    Flow {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, selectButton.implicitWidth + 16
                                        + sampleButton.implicitWidth)
                        spacing: 16

                        Button {
                            id: selectButton
                            objectName: "selectZipButton"
                            // The screen opens with the focus here, not on the link of the
                            // text above: Space on arrival picks the archives.
                            focus: true
                            highlighted: true
                            enabled: !screenState.scanning
                            text: "Select ZIP File(s)"
                            font.capitalization: Font.MixedCase
                            icon.source: "qrc:/Quillbarge/widgets/icons/folder_open.svg"
                            onClicked: screenState.pickAndScanZip()
                        }
                        Button {
                            id: sampleButton
                            objectName: "sampleDataButton"
                            flat: true
                            enabled: !screenState.scanning
                            text: "Try with sample data"
                            font.capitalization: Font.MixedCase
                            icon.source: "qrc:/Quillbarge/widgets/icons/sparkle.svg"
                            background: Rectangle {
                                implicitHeight: 36
                                radius: 4
                                color: "transparent"
                                border.color: Material.color(Material.Grey)
                            }
                            onClicked: screenState.tryWithSampleData()
                        }
                    }

                    // Not while the file dialog is open: an animation behind it would
                    // repaint the window all the time with nothing to show.
                    BusyIndicator {
                        objectName: "scanIndicator"
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: screenState.scanning && !screenState.pickingFiles
                        running: visible
                    }

                    Column {
                        objectName: "archiveList"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(400, parent.width)
                        spacing: 10
                        visible: !screenState.scanning

                        Repeater {
                            model: screenState.archives
                            ZipFileWidget {
                                required property var modelData
                                width: parent ? parent.width : 0
                                name: modelData.name
                                size: modelData.size
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: status.implicitHeight + 16
            color: Material.color(Material.Indigo, Material.Shade50)
            radius: 4

            Label {
                id: status
                objectName: "statusMessage"
                anchors.centerIn: parent
                width: parent.width - 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: screenState.statusMessage
            }
        }

        RowLayout {
            Layout.fillWidth: true

            Button {
                objectName: "backButton"
                text: "Notion Login"
                flat: true
                enabled: !screenState.scanning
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
                objectName: "filtersButton"
                highlighted: true
                enabled: !screenState.scanning && screenState.archives.length > 0
                text: "Filters"
                font.capitalization: Font.MixedCase
                icon.source: "qrc:/Quillbarge/widgets/icons/forward.svg"
                LayoutMirroring.enabled: true
                onClicked: screenState.proceed()
            }
        }
    }
}

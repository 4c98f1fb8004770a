import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillbarge

// The side drawer: a header, then Settings, About and "Share app...". Settings and About
// close the drawer and open above the screen from which it was opened.
Drawer {
    id: drawer
    objectName: "appDrawer"

    required property AppContext app

    width: Math.min(304, parent ? parent.width * 0.85 : 304)
    height: parent ? parent.height : 0
    edge: Qt.LeftEdge
    modal: true
    // Takes the keyboard focus while open, so that Tab walks its entries.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    parent: Overlay.overlay

    function openRoute(route) {
        drawer.close();
        drawer.app.navigator.push(route);
    }

    ListView {
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        header: Rectangle {
            width: ListView.view.width
            height: 160
            color: Material.color(Material.Indigo)
            Column {
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 16
                spacing: 4
                Label {
                    text: "Quillbarge"
                    color: "white"
                    font.pixelSize: 24
                    font.bold: true
                }
                Label {
                    text: "Transfer Notes from Keep to Notion"
                    color: "white"
                    opacity: 0.7
                    font.pixelSize: 14
                }
            }
        }
        model: ObjectModel {
            MenuSeparator { width: parent ? parent.width : 0 }
            ItemDelegate {
                objectName: "drawerSettings"
                width: parent ? parent.width : 0
                focusPolicy: Qt.StrongFocus
                text: "Settings"
                icon.source: "qrc:/Quillbarge/widgets/icons/settings.svg"
                onClicked: drawer.openRoute("/settings")
            }
            ItemDelegate {
                objectName: "drawerAbout"
                width: parent ? parent.width : 0
                focusPolicy: Qt.StrongFocus
                text: "About"
                icon.source: "qrc:/Quillbarge/widgets/icons/info.svg"
                onClicked: drawer.openRoute("/about")
            }
            ItemDelegate {
                id: shareItem
                objectName: "drawerShare"
                width: parent ? parent.width : 0
                focusPolicy: Qt.StrongFocus
                // Only a build that names an address to share offers it.
                visible: drawer.app.shareAvailable
                height: visible ? implicitHeight : 0
                text: "Share app..."
                icon.source: "qrc:/Quillbarge/widgets/icons/share.svg"
                Accessible.name: "Share this app with a friend"
                contentItem: RowLayout {
                    spacing: shareItem.spacing
                    Image {
                        source: shareItem.icon.source
                        sourceSize.width: 24
                        sourceSize.height: 24
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                    }
                    Label {
                        text: shareItem.text
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                onClicked: drawer.app.shareApp()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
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

    // An entry with the style's ripple under the pointer but not for the keyboard's focus,
    // which the focus ring marks: the ripple's focus wave spreads over the header.
    component Entry: ItemDelegate {
        id: entry
        width: parent ? parent.width : 0
        focusPolicy: Qt.StrongFocus
        background: Rectangle {
            implicitHeight: entry.Material.delegateHeight
            color: "transparent"
            Ripple {
                width: parent.width
                height: parent.height
                clip: visible
                pressed: entry.pressed
                anchor: entry
                active: entry.enabled && (entry.down || entry.hovered)
                color: entry.Material.rippleColor
            }
        }
    }

    function openRoute(route) {
        drawer.close();
        drawer.app.navigator.push(route);
    }

    ListView {
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        header: Rectangle {
            objectName: "drawerHeader"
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
            Entry {
                objectName: "drawerSettings"
                text: "Settings"
                icon.source: "qrc:/Quillbarge/widgets/icons/settings.svg"
                onClicked: drawer.openRoute("/settings")
            }
            Entry {
                objectName: "drawerAbout"
                text: "About"
                icon.source: "qrc:/Quillbarge/widgets/icons/info.svg"
                onClicked: drawer.openRoute("/about")
            }
            Entry {
                id: shareItem
                objectName: "drawerShare"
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

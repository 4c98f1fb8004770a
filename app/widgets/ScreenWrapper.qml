import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillbarge

// The common frame of the wizard's screens: an indigo title bar with the button that
// opens the drawer, the body with a margin of 16 on every side, and the drawer.
Page {
    id: wrapper

    required property AppContext app
    // The body: the screen's column of views.
    default property alias content: body.data
    property alias drawer: drawer

    header: AppToolBar {
        title: wrapper.title
        leading: ToolButton {
            objectName: "drawerButton"
            icon.source: "qrc:/Quillbarge/widgets/icons/menu.svg"
            icon.color: "white"
            Accessible.name: qsTr("Open navigation menu")
            onClicked: drawer.open()
        }
    }

    Item {
        id: body
        anchors.fill: parent
        anchors.margins: 16
    }

    AppDrawer {
        id: drawer
        app: wrapper.app
    }
}

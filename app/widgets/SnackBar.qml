import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A short message at the bottom of the window for one second.
Popup {
    id: bar
    objectName: "snackBar"

    property alias text: message.text

    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 24 : 0
    padding: 14
    Material.theme: Material.Dark
    background: Rectangle {
        color: "#323232"
        radius: 4
    }

    Label {
        id: message
        objectName: "snackBarText"
        color: "white"
    }

    Timer {
        interval: 1000
        running: bar.opened
        onTriggered: bar.close()
    }
}

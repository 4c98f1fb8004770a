import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A short message for one second: at the foot of `area` (a part of the screen that holds
// no control, such as a log), or without one at the bottom of the window.
Popup {
    id: bar
    objectName: "snackBar"

    property alias text: message.text
    property Item area: null

    // Follows the area when the window is resized.
    readonly property point areaOrigin: {
        if (!bar.area || !bar.parent)
            return Qt.point(0, 0);
        bar.parent.width, bar.parent.height, bar.area.width, bar.area.height;
        return bar.area.mapToItem(bar.parent, 0, 0);
    }
    readonly property real room: bar.area ? bar.area.width - 32 : (bar.parent ? bar.parent.width - 32 : 0)

    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    width: Math.min(implicitWidth, bar.room)
    x: bar.area ? bar.areaOrigin.x + (bar.area.width - width) / 2
                : (bar.parent ? (bar.parent.width - width) / 2 : 0)
    y: bar.area ? bar.areaOrigin.y + bar.area.height - height - 16
                : (bar.parent ? bar.parent.height - height - 24 : 0)
    padding: 14
    Material.theme: Material.Dark
    background: Rectangle {
        color: "#323232"
        radius: 4
    }

    Label {
        id: message
        objectName: "snackBarText"
        width: bar.availableWidth
        wrapMode: Text.Wrap
        color: "white"
    }

    Timer {
        interval: 1000
        running: bar.opened
        onTriggered: bar.close()
    }
}

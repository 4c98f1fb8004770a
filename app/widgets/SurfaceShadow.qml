import QtQuick

// The plain shadow under a raised surface that the software renderer draws directly: the
// surface's shape, `lift` units lower, behind it.
Rectangle {
    property int lift: 0

    z: -1
    y: lift
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    radius: (parent as Rectangle)?.radius ?? 0
    visible: parent ? parent.enabled : false
    color: Qt.rgba(0, 0, 0, 0.16)
}

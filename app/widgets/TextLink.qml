import QtQuick
import QtQuick.Controls

// A text that acts as a link: blue and underlined. A click, or Space or Return while it has
// the focus, emits `activated`.
AbstractButton {
    id: link

    signal activated

    padding: 0
    hoverEnabled: true
    Accessible.role: Accessible.Link
    Accessible.name: link.text

    contentItem: Text {
        text: link.text
        font.family: link.font.family
        font.pointSize: link.font.pointSize
        font.underline: true
        color: "blue"
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    onClicked: link.activated()
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// An indigo title bar with white text and icons; `leading` is its first button (the
// drawer or the back arrow).
ToolBar {
    id: bar

    property string title
    property alias leading: leadingSlot.data

    Material.background: Material.Indigo
    Material.foreground: "white"

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 16
        spacing: 8

        Item {
            id: leadingSlot
            Layout.preferredWidth: childrenRect.width
            Layout.preferredHeight: childrenRect.height
        }
        Label {
            objectName: "titleLabel"
            text: bar.title
            color: "white"
            font.pixelSize: 22
            elide: Label.ElideRight
            Layout.fillWidth: true
        }
    }
}

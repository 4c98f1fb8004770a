import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillbarge

// One picked archive: a ZIP-folder icon, the name in bold and the size.
Rectangle {
    id: tile
    objectName: "zipFileTile"

    property string name
    property real size

    implicitHeight: row.implicitHeight + 16
    radius: 8
    color: "transparent"
    border.color: Material.color(Material.Grey, Material.Shade400)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        spacing: 12

        Image {
            source: "qrc:/Quillbarge/widgets/icons/zip_folder.svg"
            sourceSize.width: 32
            sourceSize.height: 32
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
        }
        Label {
            objectName: "zipFileName"
            text: tile.name
            font.bold: true
            wrapMode: Text.WrapAnywhere
            Layout.fillWidth: true
        }
        Label {
            objectName: "zipFileSize"
            text: FileSizeText.formatBytes(tile.size)
            font.pointSize: 10
        }
    }
}

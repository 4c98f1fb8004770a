import QtQuick
import QtQuick.Controls
import Quillbarge

ScreenWrapper {
    objectName: "fileSelectionScreen"
    title: "Takeout archives"
}

import QtQuick
import QtQuick.Controls
import Quillbarge

ScreenWrapper {
    objectName: "runScreen"
    title: "Copy notes"
}

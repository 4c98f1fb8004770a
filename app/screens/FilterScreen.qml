import QtQuick
import QtQuick.Controls
import Quillbarge

ScreenWrapper {
    objectName: "filterScreen"
    title: "Filters"
}

import QtQuick
import QtQuick.Controls
import Quillbarge

ScreenWrapper {
    objectName: "notionAuthScreen"
    title: "Notion Login"
}

import QtQuick
import QtQuick.Controls
import Quillbarge

ScreenWrapper {
    objectName: "welcomeScreen"
    title: "Welcome to Quillbarge"
}

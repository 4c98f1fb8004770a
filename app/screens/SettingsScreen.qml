import QtQuick
import QtQuick.Controls
import Quillbarge

Page {
    id: screen
    objectName: "settingsScreen"

    required property AppContext app

    header: AppToolBar {
        title: "Settings"
        leading: ToolButton {
            objectName: "backButton"
            icon.source: "qrc:/Quillbarge/widgets/icons/back.svg"
            icon.color: "white"
            onClicked: screen.app.navigator.pop()
        }
    }
}

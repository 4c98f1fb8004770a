import QtQuick
import QtQuick.Controls
import Quillbarge

Page {
    id: screen
    objectName: "aboutScreen"

    required property AppContext app

    header: AppToolBar {
        title: "About"
        leading: ToolButton {
            objectName: "backButton"
            icon.source: "qrc:/Quillbarge/widgets/icons/back.svg"
            icon.color: "white"
            onClicked: screen.app.navigator.pop()
        }
    }
}

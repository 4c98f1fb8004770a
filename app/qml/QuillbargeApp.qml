import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillbarge

// The root view: the theme and the route table. Every screen is pushed fresh with the
// application context; going back pops it and shows the screen beneath as it was.
Item {
    id: root
    objectName: "quillbargeApp"

    required property AppContext app

    Material.theme: Material.Light
    Material.primary: Material.Indigo
    Material.accent: Material.Indigo

    readonly property var routes: ({
        "/": welcomeScreen,
        "/notion-auth": notionAuthScreen,
        "/file-selection": fileSelectionScreen,
        "/filter": filterScreen,
        "/run": runScreen,
        "/about": aboutScreen,
        "/settings": settingsScreen
    })

    Component { id: welcomeScreen; WelcomeScreen { app: root.app } }
    Component { id: notionAuthScreen; NotionAuthScreen { app: root.app } }
    Component { id: fileSelectionScreen; FileSelectionScreen { app: root.app } }
    Component { id: filterScreen; FilterScreen { app: root.app } }
    Component { id: runScreen; RunScreen { app: root.app } }
    Component { id: aboutScreen; AboutScreen { app: root.app } }
    Component { id: settingsScreen; SettingsScreen { app: root.app } }

    StackView {
        id: stack
        objectName: "routeStack"
        anchors.fill: parent
        initialItem: welcomeScreen
    }

    Connections {
        target: root.app.navigator
        function onPushRequested(route: string) {
            stack.push(root.routes[route]);
        }
        function onPopRequested() {
            stack.pop();
        }
    }
}

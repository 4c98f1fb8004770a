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

    Component { id: welcomeScreen; WelcomeScreen {} }
    Component { id: notionAuthScreen; NotionAuthScreen {} }
    Component { id: fileSelectionScreen; FileSelectionScreen {} }
    Component { id: filterScreen; FilterScreen {} }
    Component { id: runScreen; RunScreen {} }
    Component { id: aboutScreen; AboutScreen {} }
    Component { id: settingsScreen; SettingsScreen {} }

    StackView {
        id: stack
        objectName: "routeStack"
        anchors.fill: parent
        Component.onCompleted: {
            push(welcomeScreen, {"app": root.app}, StackView.Immediate);
            keyboard.enterPage(currentItem);
        }
    }

    Connections {
        target: root.app.navigator
        function onPushRequested(route: string) {
            keyboard.leavePage(stack.currentItem);
            stack.push(root.routes[route], {"app": root.app});
            keyboard.enterPage(stack.currentItem);
        }
        function onPopRequested() {
            stack.pop();
            keyboard.returnToPage(stack.currentItem);
        }
    }

    KeyboardNavigation {
        id: keyboard
        objectName: "keyboardNavigation"
        window: root.Window.window
    }

    FocusRing {
        navigation: keyboard
    }
}

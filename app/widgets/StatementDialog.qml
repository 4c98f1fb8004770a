import QtQuick
import QtQuick.Controls
import Quillbarge

// One of the program's own statements (the privacy policy, the terms of use): a Markdown
// asset that scrolls above the screen. "Close" or Escape returns to the screen; the arrow
// and page keys scroll.
Dialog {
    id: dialog
    objectName: "statementDialog"

    required property AppContext app
    property string assetPath

    modal: true
    anchors.centerIn: parent
    width: Math.min(720, parent ? parent.width - 64 : 720)
    // As tall as the text, up to the window's height; longer texts scroll.
    height: parent ? Math.min(implicitHeight, parent.height - 64) : implicitHeight
    closePolicy: Popup.CloseOnEscape

    onOpened: scroller.forceActiveFocus()

    Flickable {
        id: scroller
        objectName: "statementScroller"
        anchors.fill: parent
        implicitHeight: statement.implicitHeight
        clip: true
        contentWidth: width
        contentHeight: statement.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            policy: size < 1.0 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Keys.onUpPressed: scrollBar.decrease()
        Keys.onDownPressed: scrollBar.increase()
        Keys.onPressed: event => {
            if (event.key === Qt.Key_PageDown || event.key === Qt.Key_PageUp) {
                const page = height / Math.max(contentHeight, 1);
                scrollBar.position = Math.max(0, Math.min(1 - scrollBar.size,
                    scrollBar.position + (event.key === Qt.Key_PageDown ? page : -page)));
                event.accepted = true;
            }
        }

        InstructionsWidget {
            id: statement
            app: dialog.app
            assetPath: dialog.assetPath
            // Clear of the scroll bar; the space is kept even without one, since the
            // text's height decides whether there is one.
            width: scroller.width - scrollBar.width - 8
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "statementCloseButton"
            text: "Close"
            flat: true
            font.capitalization: Font.MixedCase
            onClicked: dialog.close()
        }
    }
}

import QtQuick
import QtQuick.Controls

// An alert with a title, a text and one "OK" button.
Dialog {
    id: dialog
    objectName: "errorDialog"

    property alias text: body.text

    modal: true
    // Takes the keyboard focus, on "OK": Return closes it.
    focus: true
    anchors.centerIn: parent
    width: Math.min(560, parent ? parent.width - 64 : 560)
    closePolicy: Popup.NoAutoClose
    onOpened: okButton.forceActiveFocus()

    Label {
        id: body
        objectName: "errorDialogText"
        width: parent.width
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            id: okButton
            objectName: "errorDialogOk"
            text: "OK"
            flat: true
            font.capitalization: Font.MixedCase
            onClicked: dialog.accept()
        }
    }
}

import QtQuick
import QtQuick.Controls
import Quillbarge

// A Markdown asset (GitHub dialect) as read-only, selectable text as tall as its content;
// links open in the user's browser.
Item {
    id: widget

    required property AppContext app
    property string assetPath

    implicitHeight: asset.status === MarkdownAsset.Ready ? markdown.implicitHeight
                                                         : Math.max(spinner.implicitHeight,
                                                                    failure.implicitHeight)

    MarkdownAsset {
        id: asset
        assetPath: widget.assetPath
    }

    BusyIndicator {
        id: spinner
        objectName: "instructionsSpinner"
        anchors.centerIn: parent
        running: visible
        visible: asset.status === MarkdownAsset.Loading
    }

    TextEdit {
        id: markdown
        objectName: "instructionsText"
        width: widget.width
        visible: asset.status === MarkdownAsset.Ready
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.MarkdownText
        text: asset.text
        color: palette.text
        selectionColor: palette.highlight
        selectedTextColor: palette.highlightedText
        font.pixelSize: 15
        onTextChanged: asset.spaceBlocks(markdown.textDocument)
        onLinkActivated: link => {
            if (link.length > 0)
                widget.app.launchUrl(link);
        }

        HoverHandler {
            cursorShape: markdown.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
        }
    }

    Label {
        id: failure
        objectName: "instructionsError"
        width: widget.width
        visible: asset.status === MarkdownAsset.Failed
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: "red"
        text: "Error loading markdown from " + widget.assetPath + "."
    }
}

import QtQuick
import QtQuick.Controls
import Quillbarge

// A Markdown asset (GitHub dialect) as read-only, selectable text as tall as its content;
// links open in the user's browser, by a click or, for the keyboard, by Space or Return on
// the link's own focus stop.
Item {
    id: widget

    required property AppContext app
    property string assetPath
    // The links of the text: {"target", "text", "start", "end"}.
    property var links: []

    function openLink(target: string) {
        if (target.length > 0)
            widget.app.launchUrl(target);
    }

    // Where a link's text lies, out to the whole pixels it touches, so that the focus mark
    // around it is drawn where it is laid out; a link that wraps is marked on its first line.
    function linkArea(start: int, end: int): rect {
        const first = markdown.positionToRectangle(start);
        const last = markdown.positionToRectangle(end);
        const left = Math.floor(markdown.x + first.x);
        const right = Math.ceil(markdown.x + (Math.abs(last.y - first.y) < 1 ? last.x
                                                                              : markdown.width));
        return Qt.rect(left, markdown.y + first.y, Math.max(1, right - left), first.height);
    }

    implicitHeight: asset.status === MarkdownAsset.Ready ? markdown.implicitHeight
                                                         : Math.max(spinner.implicitHeight,
                                                                    failure.implicitHeight)

    MarkdownAsset {
        id: asset
        assetPath: widget.assetPath
        view: markdown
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
        onTextChanged: {
            asset.spaceOut(markdown.textDocument);
            widget.links = asset.links(markdown.textDocument);
        }
        onLinkActivated: link => widget.openLink(link)

        HoverHandler {
            cursorShape: markdown.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
        }
    }

    // One focus stop per link, over the link's text; it takes no pointer input, so clicks
    // and selection stay with the text.
    Repeater {
        model: markdown.visible ? widget.links : []
        delegate: Item {
            id: linkStop
            required property var modelData
            // Laid out again whenever the text is.
            // qmllint disable unqualified
            readonly property rect area: markdown.contentHeight > 0 && markdown.width > 0
                                         ? widget.linkArea(modelData.start, modelData.end)
                                         : Qt.rect(0, 0, 0, 0)
            // qmllint enable unqualified
            objectName: "instructionsLink"
            x: area.x
            y: area.y
            width: area.width
            height: area.height
            activeFocusOnTab: true
            Accessible.role: Accessible.Link
            Accessible.name: modelData.text
            // qmllint disable unqualified
            Keys.onSpacePressed: widget.openLink(linkStop.modelData.target)
            Keys.onReturnPressed: widget.openLink(linkStop.modelData.target)
            Keys.onEnterPressed: widget.openLink(linkStop.modelData.target)
            // qmllint enable unqualified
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

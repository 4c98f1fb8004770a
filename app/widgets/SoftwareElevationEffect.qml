import QtQuick

// Takes the place of the Material style's elevation effect under Qt Quick's software
// renderer, which draws no shader effects: without it, every raised surface (tool bars,
// filled buttons, cards, dialogs) would vanish. The surface is drawn as it is, over a
// plain shadow instead of a blurred one. Same properties as the style's effect.
Item {
    id: effect

    property var source
    property int elevation: 0
    property bool fullWidth: false
    property bool fullHeight: false
    // The surface: a rectangle (with a radius) or any other item.
    readonly property var sourceItem: source ? source.sourceItem : null
    readonly property real sourceRadius: sourceItem && sourceItem.radius !== undefined
                                         ? sourceItem.radius : 0

    Rectangle {
        visible: effect.elevation > 0 && effect.sourceItem !== null
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2 + Math.min(effect.elevation, 3)
        width: surface.width
        height: surface.height
        radius: effect.sourceRadius
        color: Qt.rgba(0, 0, 0, 0.16)
    }

    ShaderEffectSource {
        id: surface
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        width: effect.sourceItem ? effect.sourceItem.width : 0
        height: effect.sourceItem ? effect.sourceItem.height : 0
        sourceItem: effect.sourceItem
    }
}

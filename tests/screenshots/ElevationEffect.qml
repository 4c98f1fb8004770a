import QtQuick

// Stands in for the Material style's elevation effect, which draws the raised item through
// a shader; the software renderer runs no shaders, so that item (a tool bar, a raised
// button, a card) would not be drawn at all. This draws the item as it is, above a soft
// shadow of plain translucent rectangles.
Item {
    id: effect

    property var source
    property int elevation: 0
    property bool fullWidth: false
    property bool fullHeight: false
    readonly property Item sourceItem: source ? source.sourceItem : null
    readonly property real cornerRadius: sourceItem && sourceItem.radius !== undefined
                                         ? sourceItem.radius : 0

    Repeater {
        model: effect.sourceItem && effect.elevation > 0 ? 3 : 0

        Rectangle {
            required property int index
            readonly property real spread: (index + 1) * Math.min(effect.elevation, 8) / 4

            x: effect.fullWidth ? 0 : -spread
            y: Math.min(effect.elevation, 8) / 2 - spread
            width: effect.sourceItem.width + (effect.fullWidth ? 0 : 2 * spread)
            height: effect.sourceItem.height + (effect.fullHeight ? 0 : 2 * spread)
            radius: effect.cornerRadius + spread
            color: Qt.rgba(0, 0, 0, 0.07)
        }
    }

    ShaderEffectSource {
        width: effect.sourceItem ? effect.sourceItem.width : 0
        height: effect.sourceItem ? effect.sourceItem.height : 0
        sourceItem: effect.sourceItem
    }
}

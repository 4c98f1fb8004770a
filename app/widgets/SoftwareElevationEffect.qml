import QtQuick
import Quillbarge

// Takes the place of the Material style's elevation effect under Qt Quick's software
// renderer, which draws no shader effects: without it, every raised surface (tool bars,
// filled buttons, cards, dialogs) would vanish. Nor can that renderer draw the surface
// through its layer (on a screen of more than one device pixel per unit the layer comes
// out black), so the surface gets a plain shadow of its own and its layer is switched
// off; this effect then goes away and the surface draws itself. Same properties as the
// style's effect.
Item {
    id: effect

    property var source
    property int elevation: 0
    property bool fullWidth: false
    property bool fullHeight: false

    property bool flattened: false

    function flatten() {
        const surface = source ? source.sourceItem : null
        if (flattened || !surface)
            return
        flattened = true
        SoftwareSurfaces.addShadow(surface, Math.min(elevation, 3))
        // Not while the layer is still making this effect.
        Qt.callLater(function () {
            surface.layer.enabled = false
        })
    }

    onSourceChanged: flatten()
    Component.onCompleted: flatten()
}

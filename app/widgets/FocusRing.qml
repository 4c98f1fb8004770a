import QtQuick
import QtQuick.Controls.Material
import Quillbarge

// The one focus mark of the window: a ring around the control that holds the keyboard focus (buttons, links, check boxes, cards, drawer entries, sliders, text
// fields alike). It lies inside that control, so it moves and scrolls with it.
Rectangle {
    id: ring
    objectName: "focusRing"

    required property KeyboardNavigation navigation

    parent: navigation.focusItem
    visible: navigation.focusItem !== null
    z: 1000
    x: navigation.focusMarkRect.x
    y: navigation.focusMarkRect.y
    width: navigation.focusMarkRect.width
    height: navigation.focusMarkRect.height
    radius: 6
    color: "transparent"
    border.width: 2
    // Indigo on the light pages and dialogs; white on a dark surface (the indigo title bar),
    // so the ring never disappears into the colour around it. The surface the control lies
    // on decides, not the control's own text colour (red text counts as light): that of
    // the control's parent, as a flat button makes its own background transparent.
    readonly property color surface: ring.parent && ring.parent.parent
                                     ? ring.parent.parent.Material.background
                                     : ring.Material.background
    border.color: 0.299 * surface.r + 0.587 * surface.g + 0.114 * surface.b < 0.5
                  ? "white" : Material.color(Material.Indigo)
}

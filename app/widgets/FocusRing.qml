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
    // Indigo on the light pages; white where the control's own text is light (the indigo
    // title bar), so the ring never disappears into the colour around it.
    border.color: ring.Material.foreground.hslLightness > 0.5 ? "white"
                                                             : Material.color(Material.Indigo)
}

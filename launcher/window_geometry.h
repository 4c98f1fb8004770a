#pragma once

// Where the program's window opens: 1280 x 720 at (10, 10) in units of 96 DPI, scaled by
// the screen's DPI / 96 (truncated), and made smaller where the screen's free area ends
// before the window does (a small screen, or a large one at twice the scale), so that no
// part of the window lies off the screen.

#include <algorithm>
#include <cmath>

#include <QRect>

namespace quillbarge {

inline QRect launcherWindowGeometry(double dpiFactor, const QRect& available) {
    const auto scaled = [dpiFactor](int units) {
        return static_cast<int>(std::trunc(units * dpiFactor));
    };
    QRect window(scaled(10), scaled(10), scaled(1280), scaled(720));
    if (available.isValid()) {
        window.setWidth(std::min(window.width(), available.right() + 1 - window.left()));
        window.setHeight(std::min(window.height(), available.bottom() + 1 - window.top()));
    }
    return window;
}

}  // namespace quillbarge

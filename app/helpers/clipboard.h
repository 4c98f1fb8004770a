#pragma once

#include <QString>

class QQuickItem;

namespace quillbarge {

// Puts the text on the system clipboard as plain text; then, when the screen whose item
// is given is still shown, shows the snack bar "Copied to clipboard!" for one second: over
// the item that the screen names in its property "snackBarArea", else at the bottom of its
// window.
void copyToClipboard(const QString& text, QQuickItem* screen);

}  // namespace quillbarge

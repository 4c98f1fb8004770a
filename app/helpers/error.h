#pragma once

#include <QString>

class QQuickItem;

namespace quillbarge {

// Opens a modal alert with the title, the body and one "OK" button above the screen
// whose item is given, and returns at once; several can stand on top of each other.
// Nothing is recorded. Does nothing when the screen has no window any more.
void recordAndShowError(const QString& title, const QString& body, QQuickItem* screen);

}  // namespace quillbarge

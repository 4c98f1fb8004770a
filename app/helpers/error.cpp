/*
 * Shows an error by opening ErrorDialog.qml as an overlay popup on the screen, with the title and
 * body as its properties.
 */
#include "app/helpers/error.h"

#include "app/helpers/overlay_popup.h"

namespace quillbarge {

void recordAndShowError(const QString& title, const QString& body, QQuickItem* screen) {
    openOverlayPopup(screen, QStringLiteral("ErrorDialog.qml"),
                     {{QStringLiteral("title"), title}, {QStringLiteral("text"), body}});
}

}  // namespace quillbarge

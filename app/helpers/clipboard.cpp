#include "app/helpers/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>

#include "app/helpers/overlay_popup.h"

namespace quillbarge {

void copyToClipboard(const QString& text, QQuickItem* screen) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    // The snack bar follows from the event loop, once the clipboard has taken the text;
    // by then the screen may have gone.
    QPointer<QQuickItem> guard(screen);
    QMetaObject::invokeMethod(
        QGuiApplication::instance(),
        [guard] {
            if (guard && guard->isVisible()) {
                openOverlayPopup(
                    guard, QStringLiteral("SnackBar.qml"),
                    {{QStringLiteral("text"), QStringLiteral("Copied to clipboard!")}});
            }
        },
        Qt::QueuedConnection);
}

}  // namespace quillbarge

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
                QVariantMap properties{
                    {QStringLiteral("text"), QStringLiteral("Copied to clipboard!")}};
                if (auto* area = guard->property("snackBarArea").value<QQuickItem*>()) {
                    properties.insert(QStringLiteral("area"), QVariant::fromValue(area));
                }
                openOverlayPopup(guard, QStringLiteral("SnackBar.qml"), properties);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace quillbarge

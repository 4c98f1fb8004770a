/*
 * Creates a popup from a QML file in the module's widgets resource folder, with the caller's
 * initial properties, over the screen's window. The popup is opened at once and deleted once it
 * emits closed; false means there was no screen, window or engine, or the component failed to
 * build.
 */
#include "app/helpers/overlay_popup.h"

#include <cstdio>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace quillbarge {

bool openOverlayPopup(QQuickItem* screen, const QString& qmlFile, const QVariantMap& properties) {
    if (!screen || !screen->window()) {
        return false;
    }
    QQmlEngine* engine = qmlEngine(screen);
    if (!engine) {
        return false;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Quillbarge/widgets/") + qmlFile));
    QVariantMap initial = properties;
    // The window's content item is set as an initial property, so the popup belongs to the whole
    // window when its bindings are first evaluated, not to the screen item alone.
    initial.insert(QStringLiteral("parent"), QVariant::fromValue(screen->window()->contentItem()));
    QObject* popup = component.createWithInitialProperties(initial, qmlContext(screen));
    if (!popup) {
        std::fprintf(stderr, "Cannot open %s: %s\n", qmlFile.toUtf8().constData(),
                     component.errorString().toUtf8().constData());
        return false;
    }
    // The QObject parent makes the popup go with the content item if it is never closed; the
    // closed connection frees it earlier.
    popup->setParent(screen->window()->contentItem());
    QObject::connect(popup, SIGNAL(closed()), popup, SLOT(deleteLater()));
    // open is called by name, so any QML popup type with an open() method can be opened this way.
    QMetaObject::invokeMethod(popup, "open");
    return true;
}

}  // namespace quillbarge

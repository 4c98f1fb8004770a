#pragma once

// Creates one of the module's popups (dialogs, snack bars) over a screen's window. The
// popup destroys itself when it has closed.

#include <QString>
#include <QVariantMap>

class QQuickItem;

namespace quillbarge {

bool openOverlayPopup(QQuickItem* screen, const QString& qmlFile, const QVariantMap& properties);

}  // namespace quillbarge

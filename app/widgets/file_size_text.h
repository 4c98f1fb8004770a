#pragma once

// Byte counts for people, for the views.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace quillbarge {

class FileSizeText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    explicit FileSizeText(QObject* parent = nullptr) : QObject(parent) {}

    // As FileSizeFormatter::formatBytes: "1.5 KB", "0 B", ...
    Q_INVOKABLE static QString formatBytes(qint64 bytes);
};

}  // namespace quillbarge

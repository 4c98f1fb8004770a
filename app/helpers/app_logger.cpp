/*
 * Formats log records as text lines and implements AppLogger::log. log builds one shared record,
 * queues its publication on the event loop, keeps it in a bounded history and prints it when
 * console output is on. The shared pointer lets the history and every subscriber hold the same
 * record.
 */
#include "app/helpers/app_logger.h"

#include <cstdio>

#include <QDateTime>

namespace quillbarge {

QString levelTitle(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return QStringLiteral("debug");
        case LogLevel::verbose:
            return QStringLiteral("verbose");
        case LogLevel::info:
            return QStringLiteral("info");
        case LogLevel::warning:
            return QStringLiteral("warning");
        case LogLevel::error:
            return QStringLiteral("error");
        case LogLevel::critical:
            return QStringLiteral("critical");
    }
    // Reached only for a value outside the enumerators; such a record gets an empty title.
    return {};
}

QString textLine(const LogRecord& record) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(record.time.time_since_epoch());
    // Converts to local time through QDateTime. For example, 1:05:09 and 7 ms gives "1:05:09 7ms":
    // the hour and milliseconds are unpadded, and the minutes and seconds are padded to two
    // digits.
    const QTime local = QDateTime::fromMSecsSinceEpoch(sinceEpoch.count()).time();
    QString line = QStringLiteral("[%1] | %2:%3:%4 %5ms | %6")
                       .arg(record.title)
                       .arg(local.hour())
                       .arg(local.minute(), 2, 10, QLatin1Char('0'))
                       .arg(local.second(), 2, 10, QLatin1Char('0'))
                       .arg(local.msec())
                       .arg(record.message);
    if (record.exception) {
        line += QLatin1Char('\n') + *record.exception;
    }
    if (record.stackTrace && !record.stackTrace->isEmpty()) {
        line += QStringLiteral("\nStackTrace: ") + *record.stackTrace;
    }
    return line;
}

AppLogger::AppLogger(QObject* parent) : QObject(parent) {
    // Registers the pointer type so that recordPublished can also be delivered over queued
    // connections.
    qRegisterMetaType<LogRecordPtr>();
}

void AppLogger::log(LogLevel level, const QString& message, std::optional<QString> exception,
                    std::optional<QString> stackTrace) {
    auto record = std::make_shared<LogRecord>();
    record->message = message;
    record->level = level;
    record->title = levelTitle(level);
    record->time = std::chrono::system_clock::now();
    record->exception = std::move(exception);
    record->stackTrace = std::move(stackTrace);
    // Converted to a pointer to const: the history and the subscribers share one record, and none
    // of them can change it.
    LogRecordPtr shared = record;

    // Queued, so that subscribers always run after this call has returned and in order.
    QMetaObject::invokeMethod(
        this, [this, shared] { emit recordPublished(shared); }, Qt::QueuedConnection);

    // Once historyLimit records are held, the oldest is dropped before the append, so the size
    // never exceeds the limit.
    if (history_.size() >= historyLimit) {
        history_.removeFirst();
    }
    history_.append(shared);

    if (consoleOutput_) {
        std::fprintf(stderr, "%s\n", textLine(*shared).toLocal8Bit().constData());
    }
}

}  // namespace quillbarge

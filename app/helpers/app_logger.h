#pragma once

// The run logger of the user interface: levelled records with a bounded history and a
// record stream. The Copy notes screen shows and copies its lines.

#include <chrono>
#include <memory>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>

namespace quillbarge {

enum class LogLevel { debug, verbose, info, warning, error, critical };

// The level's title as a line shows it: "debug", "verbose", "info", ...
QString levelTitle(LogLevel level);

struct LogRecord {
    QString message;
    LogLevel level = LogLevel::info;
    QString title;
    std::chrono::system_clock::time_point time;
    // The text form of the error object that an error record carries.
    std::optional<QString> exception;
    std::optional<QString> stackTrace;
};

using LogRecordPtr = std::shared_ptr<const LogRecord>;

// "[<title>] | <H>:<MM>:<SS> <ms>ms | <message>", the hour in local time and not padded;
// then the exception's text and "StackTrace: <trace>" on lines of their own when present.
QString textLine(const LogRecord& record);

class AppLogger : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The one logger is made at start-up")

  public:
    static constexpr int historyLimit = 1000;

    explicit AppLogger(QObject* parent = nullptr);

    void debug(const QString& message) { log(LogLevel::debug, message); }
    void verbose(const QString& message) { log(LogLevel::verbose, message); }
    void info(const QString& message) { log(LogLevel::info, message); }
    void warning(const QString& message) { log(LogLevel::warning, message); }
    void error(const QString& message, std::optional<QString> exception = std::nullopt,
               std::optional<QString> stackTrace = std::nullopt) {
        log(LogLevel::error, message, std::move(exception), std::move(stackTrace));
    }
    void critical(const QString& message) { log(LogLevel::critical, message); }

    void log(LogLevel level, const QString& message,
             std::optional<QString> exception = std::nullopt,
             std::optional<QString> stackTrace = std::nullopt);

    // Oldest first, at most historyLimit records.
    const QList<LogRecordPtr>& history() const { return history_; }
    void clearHistory() { history_.clear(); }

    // Whether records are also written to standard error (on by default).
    void setConsoleOutput(bool on) { consoleOutput_ = on; }

  signals:
    // The record stream: every record, in the order of logging, delivered from the event
    // loop after the logging call has returned. Connect to subscribe.
    void recordPublished(quillbarge::LogRecordPtr record);

  private:
    QList<LogRecordPtr> history_;
    bool consoleOutput_ = true;
};

}  // namespace quillbarge

Q_DECLARE_METATYPE(quillbarge::LogRecordPtr)

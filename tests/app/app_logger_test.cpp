/*
 * Tests textLine's rendering of log records, and AppLogger's history and stream. Records are built
 * at fixed local wall-clock times, so the expected text does not depend on the machine's time
 * zone. The logger keeps only its newest 1000 records, and it delivers each record through
 * recordPublished later, in logging order, also after its history is cleared.
 */
#include "app/helpers/app_logger.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "tests/app/harness/app_harness.h"

namespace quillbarge {
namespace {

// The date is fixed, and the time is built as local wall-clock time. textLine should render it
// back as the same local time.
std::chrono::system_clock::time_point localTime(int h, int m, int s, int ms) {
    const QDateTime local(QDate(2026, 3, 14), QTime(h, m, s, ms));
    return std::chrono::system_clock::time_point(
        std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

LogRecord record(LogLevel level, const QString& message,
                 std::chrono::system_clock::time_point time) {
    // No exception and no stack trace; the error test sets them.
    return LogRecord{message, level, levelTitle(level), time, std::nullopt, std::nullopt};
}

TEST(TextLine, ShowsTheLocalTimeWithoutPaddingTheHourOrTheMilliseconds) {
    struct Row {
        int h, m, s, ms;
        LogLevel level;
        const char* expected;
    };
    // The hour is not padded (9, 0), minutes and seconds always have two digits, and milliseconds
    // are not padded (7, 42, 0).
    const Row rows[] = {
        {9, 5, 7, 42, LogLevel::info, "[info] | 9:05:07 42ms | Upload started by user..."},
        {0, 0, 5, 7, LogLevel::debug, "[debug] | 0:00:05 7ms | Upload started by user..."},
        {23, 59, 59, 999, LogLevel::critical,
         "[critical] | 23:59:59 999ms | Upload started by user..."},
        {12, 0, 0, 0, LogLevel::warning, "[warning] | 12:00:00 0ms | Upload started by user..."},
    };
    for (const auto& row : rows) {
        const auto line = textLine(record(row.level, QStringLiteral("Upload started by user..."),
                                          localTime(row.h, row.m, row.s, row.ms)));
        EXPECT_EQ(line.toStdString(), row.expected);
    }
}

TEST(TextLine, AnErrorRecordAddsItsExceptionAndStackTraceOnLinesOfTheirOwn) {
    LogRecord error =
        record(LogLevel::error, QStringLiteral("Upload failed"), localTime(8, 1, 2, 3));
    error.exception = QStringLiteral("Exception: boom");
    error.stackTrace = QStringLiteral("#0 main");
    EXPECT_EQ(textLine(error).toStdString(),
              "[error] | 8:01:02 3ms | Upload failed\nException: boom\nStackTrace: #0 main");
    // An empty stack trace, not a missing one, still drops the StackTrace line.
    error.stackTrace = QString();
    EXPECT_EQ(textLine(error).toStdString(),
              "[error] | 8:01:02 3ms | Upload failed\nException: boom");
}

TEST(AppLogger, KeepsTheLast1000Records) {
    AppLogger logger;
    logger.setConsoleOutput(false);
    // 1001 records against a limit of 1000: only "1" is dropped, so the history runs from "2" to
    // "1001".
    for (int i = 1; i <= 1001; ++i) {
        logger.info(QString::number(i));
    }
    ASSERT_EQ(logger.history().size(), 1000);
    EXPECT_EQ(logger.history().first()->message, QStringLiteral("2"));
    EXPECT_EQ(logger.history().last()->message, QStringLiteral("1001"));
}

TEST(AppLogger, TheStreamDeliversInOrderAfterTheCallAndSurvivesClearing) {
    AppLogger logger;
    logger.setConsoleOutput(false);
    QStringList delivered;
    QObject::connect(&logger, &AppLogger::recordPublished,
                     [&](const LogRecordPtr& r) { delivered.append(r->message); });
    logger.info(QStringLiteral("one"));
    logger.warning(QStringLiteral("two"));
    // Delivery is queued, so nothing arrives before control returns to the event loop that
    // waitUntil drives.
    EXPECT_TRUE(delivered.isEmpty()) << "delivered within the logging call";
    ASSERT_TRUE(test::waitUntil([&] { return delivered.size() == 2; }));
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));

    // Clearing empties the history but leaves the signal connected. The next record is both
    // delivered and the only one kept.
    logger.clearHistory();
    EXPECT_TRUE(logger.history().isEmpty());
    logger.error(QStringLiteral("three"));
    ASSERT_TRUE(test::waitUntil([&] { return delivered.size() == 3; }));
    EXPECT_EQ(delivered.last(), QStringLiteral("three"));
    EXPECT_EQ(logger.history().size(), 1);
}

}  // namespace
}  // namespace quillbarge

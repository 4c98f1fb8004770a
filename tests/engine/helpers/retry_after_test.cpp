/*
 * Checks how retryAfterSeconds turns an optional Retry-After value into a wait in whole seconds,
 * and how parseHttpDate reads HTTP dates. The current time is passed in rather than read from a
 * clock, so date values give the same wait on every run. The first test runs a table of texts
 * against one instant; the second pins the three date forms to one instant and accepts a leap day
 * only in a leap year.
 */
#include "engine/helpers/retry_after.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillbarge {
namespace {

using namespace std::chrono_literals;

TEST(RetryAfter, WholeSecondsUpToAMinuteFromSecondsOrAnHttpDate) {
    // Wed, 16 Dec 2026 14:00:00.300 GMT
    const auto now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + 14h + 300ms;
    struct Row {
        std::optional<std::string> value;
        int seconds;
    };
    // Plain numbers are capped at 60, even one too large for any integer type. Empty, absent,
    // fractional, negative or worded values fall back to 1. Now is 300 ms past a whole second, so
    // a date 30 s after that second is 29.7 s away and rounds up to 30.
    const std::vector<Row> rows = {
        {"7", 7},
        {"0", 0},
        {"60", 60},
        {"61", 60},
        {"99999999999999999999999", 60},
        {" 3 ", 3},
        {"", 1},
        {std::nullopt, 1},
        {"1.5", 1},
        {"-3", 1},
        {"soon", 1},
        // Dates: the time until then, rounded up.
        {"Wed, 16 Dec 2026 14:00:30 GMT", 30},
        {"Wednesday, 16-Dec-26 14:00:10 GMT", 10},
        {"Wed Dec 16 14:00:05 2026", 5},
        {"Wed, 16 Dec 2026 14:05:00 GMT", 60},
        {"Wed, 16 Dec 2026 13:59:00 GMT", 0},
        {"Wed, 21 Oct 2015 07:28:00 GMT", 0},
        // Not dates.
        {"Wed, 16 Dec 2026 14:00:30 UTC", 1},
        {"Wed, 30 Feb 2026 14:00:30 GMT", 1},
        {"Wed, 16 Dez 2026 14:00:30 GMT", 1},
        {"Wed, 16 Dec 2026 24:00:30 GMT", 1},
        {"16 Dec 2026 14:00:30 GMT", 1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(retryAfterSeconds(row.value, now), row.seconds) << row.value.value_or("(none)");
    }
}

TEST(RetryAfter, TheThreeDateFormsNameTheSameInstant) {
    // All three forms, the two-digit year 94 included, must parse to exactly this count of seconds
    // since the system_clock epoch.
    const auto expected = std::chrono::system_clock::time_point(784111777s);
    for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                             "Sun Nov  6 08:49:37 1994"}) {
        EXPECT_EQ(parseHttpDate(text), expected) << text;
    }
    EXPECT_EQ(parseHttpDate("Thu, 29 Feb 2024 00:00:00 GMT"),
              std::chrono::sys_days{std::chrono::year{2024} / 2 / 29});
    EXPECT_EQ(parseHttpDate("Thu, 29 Feb 2023 00:00:00 GMT"), std::nullopt);
}

}  // namespace
}  // namespace quillbarge

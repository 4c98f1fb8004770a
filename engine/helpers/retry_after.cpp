/*
 * Works out Retry-After waits. retryAfterSeconds trims the header value and reads it either as a
 * run of digits or, through parseHttpDate, as an HTTP date, clamping to 0 to 60 seconds and
 * falling back to 1. parseHttpDate splits the text into space-separated words and picks a form by
 * word count and layout. It passes the pieces to instant, which checks the clock time and the day
 * and converts the civil date with daysFromCivil.
 */
#include "engine/helpers/retry_after.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace quillbarge {

namespace {

constexpr int maxWaitSeconds = 60;
constexpr int defaultWaitSeconds = 1;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Only spaces separate words, so a run of them (as in the asctime form "Nov  6") gives no empty
// word, while a tab stays inside a word.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') {
            ++i;
        }
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ') {
            ++i;
        }
        if (i > start) {
            out.push_back(s.substr(start, i - start));
        }
    }
    return out;
}

// Digits only, `minDigits` to `maxDigits` of them.
std::optional<int> number(std::string_view s, std::size_t minDigits, std::size_t maxDigits) {
    // maxDigits is at most 4 in every call here, so the value cannot overflow an int.
    if (s.size() < minDigits || s.size() > maxDigits) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Matching is case-sensitive, as it is in isDayName.
std::optional<int> monthNumber(std::string_view name) {
    static constexpr std::array<std::string_view, 12> months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (name == months[i]) {
            return static_cast<int>(i) + 1;
        }
    }
    return std::nullopt;
}

bool isDayName(std::string_view name, bool full) {
    static constexpr std::array<std::string_view, 7> shortNames = {"Mon", "Tue", "Wed", "Thu",
                                                                   "Fri", "Sat", "Sun"};
    static constexpr std::array<std::string_view, 7> fullNames = {
        "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    const auto& names = full ? fullNames : shortNames;
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // The year is counted from March so that the leap day falls at its end: January and February
    // belong to the previous year.
    year -= month <= 2 ? 1 : 0;
    // Rounding toward negative infinity for years before 0 keeps yoe within 0 to 399; an era of
    // 400 years has 146097 days.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yoe = year - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01: for 1970-01-01 the year becomes 1969,
    // era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146'097 + doe - 719'468;
}

int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // month is always 1 to 12 here because it comes from monthNumber.
    return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

std::optional<std::chrono::system_clock::time_point> instant(int year, std::optional<int> month,
                                                             std::optional<int> day,
                                                             std::string_view time) {
    // A missing month or day means monthNumber or number rejected that word; the time must be
    // exactly HH:MM:SS.
    if (!month || !day || time.size() != 8 || time[2] != ':' || time[5] != ':') {
        return std::nullopt;
    }
    const auto hour = number(time.substr(0, 2), 2, 2);
    const auto minute = number(time.substr(3, 2), 2, 2);
    const auto second = number(time.substr(6, 2), 2, 2);
    // 60 is a leap second, which the date forms allow.
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60 || *day < 1 ||
        *day > daysInMonth(year, *month)) {
        return std::nullopt;
    }
    // A second of 60 adds one more second, landing on the first second of the next minute.
    const std::int64_t seconds =
        daysFromCivil(year, *month, *day) * 86'400 + *hour * 3600 + *minute * 60 + *second;
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

}  // namespace

bool asksToComeBackLater(int status) {
    return status == 429 || status == 529;
}

std::optional<std::chrono::system_clock::time_point> parseHttpDate(std::string_view text) {
    const std::vector<std::string_view> w = words(text);
    auto endsWithComma = [](std::string_view s) { return !s.empty() && s.back() == ','; };
    if (w.size() == 6 && endsWithComma(w[0]) && isDayName(w[0].substr(0, w[0].size() - 1), false) &&
        w[5] == "GMT") {
        // Sun, 06 Nov 1994 08:49:37 GMT
        const auto year = number(w[3], 4, 4);
        if (!year) {
            return std::nullopt;
        }
        return instant(*year, monthNumber(w[2]), number(w[1], 2, 2), w[4]);
    }
    if (w.size() == 4 && endsWithComma(w[0]) && isDayName(w[0].substr(0, w[0].size() - 1), true) &&
        w[3] == "GMT") {
        // Sunday, 06-Nov-94 08:49:37 GMT; a two-digit year lies within 1970 to 2069.
        const std::string_view date = w[1];
        if (date.size() != 9 || date[2] != '-' || date[6] != '-') {
            return std::nullopt;
        }
        const auto yy = number(date.substr(7, 2), 2, 2);
        if (!yy) {
            return std::nullopt;
        }
        // A year under 70 maps into the 2000s: "94" gives 1994 and "05" gives 2005.
        return instant(*yy < 70 ? 2000 + *yy : 1900 + *yy, monthNumber(date.substr(3, 3)),
                       number(date.substr(0, 2), 2, 2), w[2]);
    }
    // The asctime form has no comma and ends with the year instead of GMT; its day may have one
    // digit.
    if (w.size() == 5 && isDayName(w[0], false)) {
        // Sun Nov  6 08:49:37 1994
        const auto year = number(w[4], 4, 4);
        if (!year) {
            return std::nullopt;
        }
        return instant(*year, monthNumber(w[1]), number(w[2], 1, 2), w[3]);
    }
    return std::nullopt;
}

std::string secondsText(int seconds) {
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

int retryAfterSeconds(const std::optional<std::string>& header,
                      std::chrono::system_clock::time_point now) {
    if (!header) {
        return defaultWaitSeconds;
    }
    const std::string_view value = trimmed(*header);
    if (value.empty()) {
        return defaultWaitSeconds;
    }
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        long long seconds = 0;
        for (char c : value) {
            // Clamping at each digit keeps the running value at most 60, so no digit string can
            // overflow it: "120" gives 1, then 12, then 60.
            seconds = std::min<long long>(seconds * 10 + (c - '0'), maxWaitSeconds);
        }
        return static_cast<int>(seconds);
    }
    if (auto date = parseHttpDate(value)) {
        if (*date <= now) {
            return 0;
        }
        // ceil rounds a partial second up: a date 0.2 s ahead gives 1.
        const auto wait = std::chrono::ceil<std::chrono::seconds>(*date - now).count();
        return static_cast<int>(std::min<long long>(wait, maxWaitSeconds));
    }
    return defaultWaitSeconds;
}

}  // namespace quillbarge

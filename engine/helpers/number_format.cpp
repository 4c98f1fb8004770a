/*
 * Turns doubles into text in two ways. formatDouble takes the shortest round-tripping digits from
 * std::to_chars, picks fixed or scientific notation by magnitude, then adjusts the text.
 * formatFixed prints the exact binary value with 1074 fractional digits and rounds that decimal
 * string by hand, handing non-finite values to formatDouble.
 */
#include "engine/helpers/number_format.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace quillbarge {

namespace {

std::string shortest(double value, std::chars_format format) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    if (ec != std::errc()) {
        throw std::runtime_error("number does not fit its text buffer");
    }
    return std::string(buffer, end);
}

// "1.5e-07" -> "1.5e-7", "1e+21" stays: the exponent without leading zeros, always signed.
std::string tidyExponent(const std::string& text) {
    // Only scientific output comes here, so 'e' is always found and a sign character follows it;
    // the loop keeps at least one digit, so "e+00" would become "e+0".
    const auto e = text.find('e');
    std::string mantissa = text.substr(0, e);
    char sign = text[e + 1];
    std::string_view digits(text.data() + e + 2, text.size() - e - 2);
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    return mantissa + 'e' + sign + std::string(digits);
}

}  // namespace

std::string formatDouble(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    const double magnitude = std::fabs(value);
    // Zero stays out of the scientific branch: 0.0 and -0.0 print in fixed as "0" and "-0" and
    // leave as "0.0" and "-0.0".
    if (magnitude != 0.0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        return tidyExponent(shortest(value, std::chars_format::scientific));
    }
    std::string text = shortest(value, std::chars_format::fixed);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string formatFixed(double value, int decimals) {
    if (decimals < 0 || decimals > 20) {
        throw std::invalid_argument("formatFixed: decimals must be 0 to 20");
    }
    if (!std::isfinite(value)) {
        return formatDouble(value);
    }
    // The exact decimal expansion of a double has at most 1074 digits after the point,
    // so this many digits hold it whole and the rounding below sees the true value.
    constexpr int kExactDigits = 1074;
    // 400 chars leave room for the 309 integer digits of the largest double before the point;
    // thread_local gives each thread its own buffer and keeps it off the stack.
    static thread_local char buffer[400 + kExactDigits];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                   std::chars_format::fixed, kExactDigits);
    if (ec != std::errc()) {
        throw std::runtime_error("number does not fit its text buffer");
    }
    std::string exact(buffer, end);
    const auto point = exact.find('.');
    std::string digits = exact.substr(0, point) + exact.substr(point + 1, decimals);
    // Because the expansion is exact, a next digit of 5 or more means the value is at or past the
    // halfway point, so this test alone rounds half away from zero; with 0 decimals it reads the
    // first fractional digit.
    const bool roundUp = exact[point + 1 + decimals] >= '5';
    if (roundUp) {
        // Carries run leftward: 9.96 with one decimal gives digits "99", both become "0", a
        // leading 1 is inserted, giving "100" and then "10.0".
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0 && digits[i] == '9'; --i) {
            digits[i] = '0';
        }
        if (i < 0) {
            digits.insert(digits.begin(), '1');
        } else {
            ++digits[i];
        }
    }
    const std::size_t integerDigits = digits.size() - decimals;
    std::string text = digits.substr(0, integerDigits);
    if (decimals > 0) {
        text += '.' + digits.substr(integerDigits);
    }
    // The sign goes back only on a nonzero result, so -0.04 with one decimal gives "0.0", not
    // "-0.0".
    const bool isZero = text.find_first_not_of("0.") == std::string::npos;
    if (std::signbit(value) && !isZero) {
        text.insert(text.begin(), '-');
    }
    return text;
}

}  // namespace quillbarge

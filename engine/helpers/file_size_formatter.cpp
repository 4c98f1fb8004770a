#include "engine/helpers/file_size_formatter.h"

#include <cmath>

namespace quillbarge {

std::string FileSizeFormatter::formatBytes(std::int64_t bytes) {
    static constexpr const char* units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    if (bytes <= 0) {
        return "0 B";
    }
    // The unit: the largest power of 1024 not above the count, found exactly (a
    // logarithm in floating point lands below whole numbers at some exact powers).
    int unit = 0;
    for (std::uint64_t n = static_cast<std::uint64_t>(bytes); n >= 1024; n >>= 10) {
        ++unit;
    }
    // The value is the count as a double divided by 1024^unit, which is exact. Written as
    // mantissa * 2^-right with a 53-bit integer mantissa, ten times it rounded to a whole
    // number (halves up) comes out exactly. As the value lies in [1, 1024], right lies
    // in [42, 52].
    int exponent = 0;
    const double fraction = std::frexp(static_cast<double>(bytes), &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int right = 53 + 10 * unit - exponent;
    const std::uint64_t times10 = mantissa * 10;  // below 2^57
    std::uint64_t tenths = times10 >> right;
    const std::uint64_t rest = times10 & ((std::uint64_t{1} << right) - 1);
    if (rest >= (std::uint64_t{1} << (right - 1))) {
        ++tenths;
    }
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[unit];
}

}  // namespace quillbarge

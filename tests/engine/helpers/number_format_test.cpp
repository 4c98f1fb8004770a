/*
 * Checks the two number formatters against value and text tables. formatDouble gives the shortest
 * text that reads back as the same double, always with a fractional part such as ".0" in plain
 * notation, and an exponent only below 1e-6 or from 1e21 up. It spells out NaN and the infinities.
 * formatFixed rounds the double exactly as stored, so only a true binary tie is rounded away from
 * zero.
 */
#include "engine/helpers/number_format.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/helpers/limits.h"

namespace quillbarge {
namespace {

TEST(FormatDouble, ShortestTextThatReadsBack) {
    struct Case {
        double value;
        const char* text;
    };
    // The first case is the size-limit message value: kUploadLimitBytes over kBytesPerMiB prints
    // as "5.0", while 5000000 bytes needs every digit of 4.76837158203125. Note "-0.0" keeps its
    // sign.
    const Case cases[] = {
        {static_cast<double>(kUploadLimitBytes) / kBytesPerMiB, "5.0"},
        {5000000.0 / kBytesPerMiB, "4.76837158203125"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-2.0, "-2.0"},
        {0.1, "0.1"},
        {0.5, "0.5"},
        {0.625, "0.625"},
        {1.0 - std::ldexp(1.0, -14), "0.99993896484375"},
        {std::ldexp(1.0, -14), "0.00006103515625"},  // no exponent down to 1e-6
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {123456789012.0, "123456789012.0"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDouble(c.value), c.text) << c.text;
    }
}

TEST(FormatFixed, ExactHalvesGoAwayFromZero) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // 0.125 is exactly representable, so it rounds up to "0.13"; 2.675 is stored slightly low and
    // rounds down. A negative value that rounds to zero prints as "0.00" without a minus sign.
    const Case cases[] = {
        {4000000.0 / 1024.0, 2, "3906.25"},
        {1.25, 1, "1.3"},
        {0.125, 2, "0.13"},  // an exact tie, which printf would round to even
        {128.0 / 1024.0, 2, "0.13"},
        {2.675, 2, "2.67"},    // stored just below 2.675, so it is no tie
        {1.005, 2, "1.00"},    // stored just below 1.005
        {9.995, 2, "9.99"},    // stored just below 9.995
        {9.9951, 2, "10.00"},  // the carry reaches the integer part
        {5120.0009765625, 2, "5120.00"},
        {-1.25, 1, "-1.3"},
        {-0.001, 2, "0.00"},
        {7.0, 0, "7"},
        {2.5, 0, "3"},
        {0.0, 2, "0.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatFixed(c.value, c.decimals), c.text) << c.text;
    }
}

}  // namespace
}  // namespace quillbarge

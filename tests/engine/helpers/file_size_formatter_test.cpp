#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/helpers/file_size_formatter.h"

namespace quillbarge {
namespace {

TEST(FormatBytes, WritesCountsInUnitsOf1024WithOneDecimal) {
    constexpr std::int64_t kib = 1024;
    constexpr std::int64_t mib = kib * kib;
    struct Row {
        std::int64_t bytes;
        std::string text;
    };
    const std::vector<Row> rows{
        {std::numeric_limits<std::int64_t>::min(), "0 B"},
        {-1, "0 B"},
        {0, "0 B"},
        {1, "1.0 B"},
        {1023, "1023.0 B"},
        {1024, "1.0 KB"},
        {1280, "1.3 KB"},  // exactly 1.25: halfway goes up (not to the even digit)
        {2304, "2.3 KB"},  // exactly 2.25
        {1536, "1.5 KB"},
        {1126, "1.1 KB"},        // 1.0996...
        {1127, "1.1 KB"},        // 1.1006...
        {mib - 1, "1024.0 KB"},  // the unit is chosen before rounding
        {mib, "1.0 MB"},
        {5 * mib, "5.0 MB"},
        {kib * mib, "1.0 GB"},
        // Just below 3.85 PB; ten times it in floating point rounds up to exactly 38.5.
        {4334714641344102, "3.8 PB"},
        {mib * mib * mib - 1, "1024.0 PB"},  // becomes 2^60 as a double; the unit stays PB
        {std::numeric_limits<std::int64_t>::max(), "8.0 EB"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FileSizeFormatter::formatBytes(row.bytes), row.text) << row.bytes;
    }
}

TEST(FormatBytes, EveryPowerOf1024IsOneInItsOwnUnit) {
    const std::vector<std::string> units{"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    std::int64_t power = 1;
    for (std::size_t i = 1; i < units.size(); ++i) {
        power *= 1024;
        SCOPED_TRACE(units[i]);
        EXPECT_EQ(FileSizeFormatter::formatBytes(power), "1.0 " + units[i]);
        EXPECT_EQ(FileSizeFormatter::formatBytes(power + power / 4), "1.3 " + units[i]);
        if (i >= 2) {  // 1023 bytes are exactly 1023.0 B
            EXPECT_EQ(FileSizeFormatter::formatBytes(power - 1), "1024.0 " + units[i - 1]);
        }
    }
}

}  // namespace
}  // namespace quillbarge

#pragma once

#include <cstdint>
#include <string>

namespace quillbarge {

struct FileSizeFormatter {
    // A byte count for people, in units of 1024 with one decimal: "0 B" for 0 or less,
    // else e.g. "1023.0 B", "1.3 KB" (1,280 bytes; halfway goes up), "1024.0 KB"
    // (1,048,575 bytes: the unit is chosen before rounding), "8.0 EB" (2^63 - 1).
    static std::string formatBytes(std::int64_t bytes);
};

}  // namespace quillbarge

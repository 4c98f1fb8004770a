#pragma once

#include <cstdint>

namespace quillbarge {

// Notion takes every attachment as one single-part upload of at most this many bytes
// (5 MiB). A buffer or file fits when its length is at most the limit.
inline constexpr std::int64_t kUploadLimitBytes = 5 * 1024 * 1024;

inline constexpr double kBytesPerMiB = 1024.0 * 1024.0;

}  // namespace quillbarge

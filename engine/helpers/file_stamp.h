#pragma once

// What a file looked like at one moment: its size and modification time. Two stamps of
// the same path that differ mean the file was changed or replaced in between.

#include <cstdint>
#include <optional>
#include <string>

namespace quillbarge {

struct FileStamp {
    std::int64_t size = 0;
    // Nanoseconds on the file system's own clock; only compared, never shown.
    std::int64_t modified = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at the UTF-8 path now; nothing when there is no regular file
// there or it cannot be read.
std::optional<FileStamp> fileStampOf(const std::string& path);

}  // namespace quillbarge

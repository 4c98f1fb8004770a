#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillbarge {

// One picked Takeout archive, as the file-open dialog (or the sample archive) gives it.
struct PickedFile {
    // A plain file path; absent when the platform only hands out a content identifier.
    std::optional<std::string> path;
    // The file's name with its extension.
    std::string name;
    // In bytes; 0 when the dialog cannot find the file.
    std::int64_t size = 0;
    // A URI whose content the content reader can stream; absent for plain files.
    std::optional<std::string> identifier;

    bool operator==(const PickedFile&) const = default;
};

}  // namespace quillbarge

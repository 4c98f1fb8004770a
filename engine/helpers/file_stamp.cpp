/*
 * Reads a file's size and last write time with the error-code overloads of std::filesystem, so
 * every failure gives nothing instead of an exception.
 */
#include "engine/helpers/file_stamp.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace quillbarge {

std::optional<FileStamp> fileStampOf(const std::string& path) {
    // The string's bytes are taken as UTF-8 through u8string, independent of the platform's narrow
    // encoding.
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    std::error_code error;
    // is_regular_file follows symbolic links, so a link to a regular file gets the stamp of its
    // target.
    if (!std::filesystem::is_regular_file(file, error) || error) {
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(file, error);
    if (error) {
        return std::nullopt;
    }
    const auto modified = std::filesystem::last_write_time(file, error);
    if (error) {
        return std::nullopt;
    }
    // The time since the file clock's epoch, in nanoseconds; it is only compared with other stamps
    // from this function.
    return FileStamp{static_cast<std::int64_t>(size),
                     static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   modified.time_since_epoch())
                                                   .count())};
}

}  // namespace quillbarge

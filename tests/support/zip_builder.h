#pragma once

// Builds ZIP archives for tests with libzip, entries in the order they are added.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillbarge::test {

class ZipBuilder {
  public:
    // A file entry; compressed with deflate unless `stored`.
    ZipBuilder& file(std::string name, std::string content, bool stored = false);
    ZipBuilder& file(std::string name, std::vector<std::uint8_t> content, bool stored = false);
    // A folder entry ("name/").
    ZipBuilder& folder(std::string name);

    // Writes the archive; throws std::runtime_error when libzip fails. A name added more
    // than once is written more than once, as a hand-made archive may hold it; libzip
    // writes no such archive, so then every entry is written byte by byte and stored.
    void write(const std::filesystem::path& path) const;

  private:
    struct Entry {
        std::string name;
        std::vector<std::uint8_t> content;
        bool isFolder = false;
        bool stored = false;
    };
    std::vector<Entry> entries_;
};

// One entry of an archive written byte by byte, stored (not compressed). declaredSize,
// when given, is the uncompressed size that the entry's records claim instead of the
// content's, written as ZIP64 fields, as a damaged or hostile archive may claim.
struct RawZipEntry {
    std::string name;
    std::string content;
    std::optional<std::uint64_t> declaredSize;
};
void writeRawZip(const std::filesystem::path& path, const std::vector<RawZipEntry>& entries);

// Changes the first byte of the first occurrence of marker in the file, as a damaged
// download would; throws std::runtime_error when the marker is not there.
void damageFile(const std::filesystem::path& path, const std::string& marker);

// A fresh, empty temporary folder that is removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

}  // namespace quillbarge::test

#pragma once

// Builds ZIP archives for tests with libzip, entries in the order they are added.

#include <cstdint>
#include <filesystem>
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

    // Writes the archive; throws std::runtime_error when libzip fails.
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

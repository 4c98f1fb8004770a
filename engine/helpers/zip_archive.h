#pragma once

// Read access to a ZIP archive: its entries in the archive's own order (the central
// directory's), lookup by exact full name, and an entry's bytes on demand. The archive
// keeps its file open from open() until it is destroyed. Not thread-safe: one owner.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/message_value.h"

namespace quillbarge {

class ZipError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ZipArchive {
  public:
    struct Entry {
        std::string name;    // full name inside the archive
        bool isFile = true;  // false for folder entries ("name/")
        std::uint64_t index = 0;
        std::uint64_t size = 0;  // uncompressed
    };

    // Opens the file read-only and reads its ZIP directory; ZipError when either fails.
    static std::unique_ptr<ZipArchive> open(const std::filesystem::path& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    // The entry with exactly this full name, or null. When several entries share the
    // name, the first of them in the archive's order.
    const Entry* find(std::string_view name) const;
    // Whether this entry is the one that find() gives for its name: false for every later
    // entry of a name that occurs more than once.
    bool isFirstOfName(const Entry& entry) const { return find(entry.name) == &entry; }
    // Whether some name occurs more than once among the entries.
    bool hasRepeatedNames() const { return byName_.size() != entries_.size(); }
    // The entry's whole content (empty for an entry without data), read in chunks: the
    // declared size may be a lie, so memory grows with what is actually read, never with
    // what the archive declares. ZipError when reading fails (a damaged entry: checksum,
    // decompression) and when the content turns out longer than the entry declares.
    platform::Bytes read(const Entry& entry) const;

  private:
    struct Handle;
    explicit ZipArchive(std::unique_ptr<Handle> handle);

    std::unique_ptr<Handle> handle_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string_view, std::size_t> byName_;
};

}  // namespace quillbarge

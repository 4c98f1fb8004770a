#pragma once

// The sample Keep export of "Try with sample data": a dozen notes of our own in the form of
// a real Takeout archive (one JSON file per note in Takeout/Keep, attachments beside
// them, Labels.txt), with labels, a check list, formatted text, a link card, pinned,
// archived, trashed and coloured notes and one small picture.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillbarge::sample {

struct Entry {
    std::string name;  // full name inside the archive
    std::vector<std::uint8_t> content;
};

// The archive's entries, in archive order.
std::vector<Entry> sampleArchiveEntries();

// Writes the entries as a ZIP archive (deflate, fixed entry times); throws
// std::runtime_error when that fails.
void writeSampleArchive(const std::filesystem::path& path);

}  // namespace quillbarge::sample

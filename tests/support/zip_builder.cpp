/*
 * Writes ZIP archives for tests in two ways. ZipBuilder collects named entries in order, and write
 * hands them to libzip unless a name repeats; then it falls back to writeRawZip. writeRawZip
 * assembles a stored archive byte by byte and can give an entry ZIP64 size fields that claim
 * another size. damageFile flips one byte of an existing file. TempDir gives a test a fresh folder
 * to write into and removes it afterwards.
 */
#include "tests/support/zip_builder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>

#include <zip.h>

namespace quillbarge::test {

ZipBuilder& ZipBuilder::file(std::string name, std::string content, bool stored) {
    // The text is copied byte for byte and passed to the vector overload.
    return file(std::move(name), std::vector<std::uint8_t>(content.begin(), content.end()), stored);
}

ZipBuilder& ZipBuilder::file(std::string name, std::vector<std::uint8_t> content, bool stored) {
    entries_.push_back(Entry{std::move(name), std::move(content), false, stored});
    return *this;
}

ZipBuilder& ZipBuilder::folder(std::string name) {
    // A folder carries no content and is neither stored nor compressed.
    entries_.push_back(Entry{std::move(name), {}, true, false});
    return *this;
}

void ZipBuilder::write(const std::filesystem::path& path) const {
    std::set<std::string> names;
    bool repeated = false;
    for (const Entry& e : entries_) {
        // insert reports false for a name already seen, and or-ing with the old value keeps
        // repeated true once set: "a", "b", "a" turns it true at the third entry.
        repeated = !names.insert(e.name).second || repeated;
    }
    if (repeated) {
        // On this path folders become empty entries under their names as given, and the stored
        // flag plays no part, since writeRawZip stores everything.
        std::vector<RawZipEntry> raw;
        for (const Entry& e : entries_) {
            raw.push_back(
                RawZipEntry{e.name, std::string(e.content.begin(), e.content.end()), std::nullopt});
        }
        writeRawZip(path, raw);
        return;
    }
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        throw std::runtime_error("cannot create " + path.string());
    }
    // The message is built before zip_discard because zip_strerror reads the archive, which
    // discarding frees without writing anything.
    auto fail = [&](const std::string& what) {
        std::string message = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error(message);
    };
    for (const Entry& e : entries_) {
        if (e.isFolder) {
            if (zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
                fail("zip_dir_add " + e.name);
            }
            continue;
        }
        // libzip reads the buffer when the archive is closed; entries_ outlives that.
        zip_source_t* source = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
        if (!source) {
            fail("zip_source_buffer");
        }
        zip_int64_t index =
            zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // libzip takes ownership of a source only when zip_file_add succeeds, so a failed add
            // frees it here.
            zip_source_free(source);
            fail("zip_file_add " + e.name);
        }
        // Compression is set only after the entry exists, because it is chosen by the index that
        // zip_file_add returned.
        if (e.stored && zip_set_file_compression(archive, index, ZIP_CM_STORE, 0) < 0) {
            fail("zip_set_file_compression");
        }
    }
    // The buffers are read and the file written here; an error at this point still goes through
    // fail, which discards the archive.
    if (zip_close(archive) < 0) {
        fail("zip_close");
    }
}

namespace {

// Bitwise CRC-32 as ZIP records it. The value starts with all bits set; for each bit it shifts
// right and XORs in the polynomial when the bit shifted out was 1; the result is inverted at the
// end.
std::uint32_t crc32Of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) {
            // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Little-endian, as ZIP fields are: put16(out, 0x0800) appends 0x00, then 0x08.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace

void writeRawZip(const std::filesystem::path& path, const std::vector<RawZipEntry>& entries) {
    std::string out;
    std::string directory;
    for (const RawZipEntry& e : entries) {
        // The start of the local header is remembered so the directory record can point back to
        // it.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto size = static_cast<std::uint32_t>(e.content.size());
        const std::uint32_t crc = crc32Of(e.content);
        // ZIP64 extra field: the uncompressed, then the compressed size.
        std::string extra;
        // Only entries with declaredSize get an extra field. It holds a ZIP64 header id and a
        // length of 16, then two 64-bit sizes.
        if (e.declaredSize) {
            put16(extra, 0x0001);
            put16(extra, 16);
            put64(extra, *e.declaredSize);
            put64(extra, e.content.size());
        }
        // All-ones 32-bit sizes send readers to the ZIP64 field, and the higher version 45 goes
        // with that case. Without declaredSize the real size and version 20 are written.
        const std::uint32_t sizeField = e.declaredSize ? 0xFFFFFFFFu : size;
        const std::uint32_t version = e.declaredSize ? 45 : 20;

        put32(out, 0x04034b50);
        put16(out, version);
        put16(out, 0x0800);  // UTF-8 names
        put16(out, 0);       // stored
        put32(out, 0);       // time and date
        put32(out, crc);
        put32(out, sizeField);
        put32(out, sizeField);
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, static_cast<std::uint32_t>(extra.size()));
        out += e.name;
        out += extra;
        out += e.content;

        // The directory record repeats the local header's version, flags, crc and sizes. It then
        // adds zero comment, disk and attribute fields and the local header's offset.
        put32(directory, 0x02014b50);
        put16(directory, version);
        put16(directory, version);
        put16(directory, 0x0800);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, sizeField);
        put32(directory, sizeField);
        put16(directory, static_cast<std::uint32_t>(e.name.size()));
        put16(directory, static_cast<std::uint32_t>(extra.size()));
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory += e.name;
        directory += extra;
    }
    // The directory follows all the entries. The end record gives its entry count twice, then its
    // size and offset.
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // Checked once, after the write, so a failure to open and a failure to write both throw.
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void damageFile(const std::filesystem::path& path, const std::string& marker) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Only the first occurrence is changed.
    const auto at = bytes.find(marker);
    if (at == std::string::npos) {
        throw std::runtime_error("no " + marker + " in " + path.string());
    }
    // XOR with a nonzero value always changes the byte, and the file keeps its length.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
    std::random_device rd;
    // Two random_device draws make the name unlikely to collide with another test's folder.
    path_ = std::filesystem::temp_directory_path() /
            ("quillbarge-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace quillbarge::test

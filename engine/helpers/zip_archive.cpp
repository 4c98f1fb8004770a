/*
 * Opens a ZIP archive read-only through libzip and copies its directory into a vector of entries
 * and a map from each name to the first index that carries it; an entry's bytes are streamed on
 * request. Handle owns the zip_t and discards it when destroyed, so the file stays open for the
 * archive's life. byName_ keys are string_views into the names held by entries_, so entries_ must
 * not change once open() has filled the map.
 */
#include "engine/helpers/zip_archive.h"

#include <algorithm>
#include <memory>

#include <zip.h>

namespace quillbarge {

struct ZipArchive::Handle {
    zip_t* zip = nullptr;
    ~Handle() {
        if (zip) {
            zip_discard(zip);  // read-only: nothing to write back
        }
    }
};

ZipArchive::ZipArchive(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ZipArchive::~ZipArchive() = default;

std::unique_ptr<ZipArchive> ZipArchive::open(const std::filesystem::path& path) {
    int code = 0;
    auto handle = std::make_unique<Handle>();
    handle->zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!handle->zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ZipError(message);
    }
    // The constructor is private, so make_unique cannot reach it; new is used and ownership passes
    // at once into the unique_ptr.
    std::unique_ptr<ZipArchive> archive(new ZipArchive(std::move(handle)));
    zip_t* zip = archive->handle_->zip;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    // zip_get_num_entries gives -1 on error; clamping to 0 keeps the reservation from wrapping to
    // a huge size_t, and the loop then runs no times.
    archive->entries_.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) < 0 ||
            !(st.valid & ZIP_STAT_NAME)) {
            throw ZipError(zip_strerror(zip));
        }
        Entry e;
        e.name = st.name;
        // A name ending in '/' is a folder; an empty name counts as a file.
        e.isFile = e.name.empty() || e.name.back() != '/';
        e.index = static_cast<std::uint64_t>(i);
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        archive->entries_.push_back(std::move(e));
    }
    archive->byName_.reserve(archive->entries_.size());
    for (std::size_t i = 0; i < archive->entries_.size(); ++i) {
        // The first entry of a name wins, as a lookup in the directory would find it.
        archive->byName_.emplace(archive->entries_[i].name, i);
    }
    return archive;
}

const ZipArchive::Entry* ZipArchive::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &entries_[it->second];
}

platform::Bytes ZipArchive::read(const Entry& entry) const {
    // Archives of real exports hold small entries; a reservation up to this much from the
    // declared size saves copies without trusting a size that the archive may misstate.
    constexpr std::uint64_t maxReservation = 16 * 1024 * 1024;
    zip_file_t* file = zip_fopen_index(handle_->zip, entry.index, 0);
    if (!file) {
        throw ZipError(zip_strerror(handle_->zip));
    }
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> owned(file, zip_fclose);
    platform::Bytes bytes;
    // Reserves the smaller of the declared size and 16 MiB: an entry declaring 100 MiB reserves 16
    // MiB and grows only as real data arrives.
    bytes.reserve(static_cast<std::size_t>(std::min(entry.size, maxReservation)));
    std::vector<std::uint8_t> buffer(64 * 1024);
    while (true) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            throw ZipError(zip_error_strerror(zip_file_get_error(file)));
        }
        if (n == 0) {
            break;
        }
        // Compares against the room left under the declared size instead of adding, so the check
        // cannot overflow: with size 10 and 8 bytes held, a 3-byte chunk throws.
        if (static_cast<std::uint64_t>(n) > entry.size - bytes.size()) {
            throw ZipError("The entry " + entry.name + " holds more than its declared " +
                           std::to_string(entry.size) + " bytes");
        }
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
    }
    return bytes;
}

}  // namespace quillbarge

#include "tests/support/zip_builder.h"

#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>

#include <zip.h>

namespace quillbarge::test {

ZipBuilder& ZipBuilder::file(std::string name, std::string content, bool stored) {
    return file(std::move(name), std::vector<std::uint8_t>(content.begin(), content.end()), stored);
}

ZipBuilder& ZipBuilder::file(std::string name, std::vector<std::uint8_t> content, bool stored) {
    entries_.push_back(Entry{std::move(name), std::move(content), false, stored});
    return *this;
}

ZipBuilder& ZipBuilder::folder(std::string name) {
    entries_.push_back(Entry{std::move(name), {}, true, false});
    return *this;
}

void ZipBuilder::write(const std::filesystem::path& path) const {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        throw std::runtime_error("cannot create " + path.string());
    }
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
            zip_source_free(source);
            fail("zip_file_add " + e.name);
        }
        if (e.stored && zip_set_file_compression(archive, index, ZIP_CM_STORE, 0) < 0) {
            fail("zip_set_file_compression");
        }
    }
    if (zip_close(archive) < 0) {
        fail("zip_close");
    }
}

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("quillbarge-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace quillbarge::test

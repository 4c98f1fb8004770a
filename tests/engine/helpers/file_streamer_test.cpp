/*
 * Tests copyStreamToStablePath, which turns a picked file into a path on disk. A picked file with
 * a path is returned as it is. One with only an identifier is read chunk by chunk through a
 * ContentReader into the documents folder, under a name that never replaces an existing file and
 * cannot leave that folder. A reader that throws, or a stop request, becomes an AppException whose
 * message starts with "Failed to finalize file copy: ", and each failure must leave the folder
 * exactly as it was. Small helpers read, write and list files, build file URIs and capture
 * exception messages.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/helpers/errors.h"
#include "engine/helpers/file_streamer.h"
#include "tests/support/zip_builder.h"

namespace quillbarge {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Binary mode keeps every byte value intact, which the 256-value content comparison depends on.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is flushed and closed at the end of this statement, so the file is complete
// before the test goes on to use it.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The names are sorted because directory_iterator gives no fixed order, which lets tests compare
// against an exact vector.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// QUrl::fromLocalFile builds the file URI form, so FileContentReader can open a path in the temp
// folder as an identifier.
std::string fileUri(const fs::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();
}

// Gives `good` chunks of 1000 bytes, then fails, like a device that goes away.
class FailingReader : public platform::ContentReader {
  public:
    explicit FailingReader(int good) : good_(good) {}
    std::unique_ptr<platform::ContentStream> open(const QUrl&) override {
        struct Stream : platform::ContentStream {
            int left;
            // `left-- == 0` compares before decrementing, so with good = 3 the first three calls
            // give chunks and the fourth throws, and with good = 0 the first call throws. The
            // stream never returns nullopt, so it never ends on its own.
            std::optional<std::vector<std::uint8_t>> next() override {
                if (left-- == 0) {
                    throw std::runtime_error("device gone");
                }
                return std::vector<std::uint8_t>(1000, 0x42);
            }
        };
        auto stream = std::make_unique<Stream>();
        stream->left = good_;
        return stream;
    }

  private:
    int good_;
};

// Throws from open itself, so the copy fails before any stream or partial file exists.
class RefusingReader : public platform::ContentReader {
  public:
    std::unique_ptr<platform::ContentStream> open(const QUrl&) override {
        throw std::runtime_error("permission denied");
    }
};

// Only AppException is caught; any other exception escapes to gtest and fails the test. If nothing
// throws, a non-fatal failure is recorded and the empty result makes the caller's comparison fail
// as well.
std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AppException& e) {
        return e.message();
    }
    ADD_FAILURE() << "no AppException";
    return {};
}

// source_ holds the files a user would pick, documents_ is the destination, and files_ is the real
// reader used for file URIs.
class CopyStreamToStablePath : public ::testing::Test {
  protected:
    TempDir source_;
    TempDir documents_;
    platform::FileContentReader files_;
};

// The path does not need to exist: it comes back as given, and nothing is written to the documents
// folder.
TEST_F(CopyStreamToStablePath, APickedFileWithAPathComesBackUnchanged) {
    const PickedFile picked{
        .path = "/home/me/takeout-001.zip", .name = "takeout-001.zip", .size = 10};
    EXPECT_EQ(copyStreamToStablePath(picked, files_, documents_.path()),
              "/home/me/takeout-001.zip");
    // The one-argument overload must give the same result.
    EXPECT_EQ(copyStreamToStablePath(picked), "/home/me/takeout-001.zip");
    EXPECT_TRUE(namesIn(documents_.path()).empty());
}

TEST_F(CopyStreamToStablePath, APickedFileWithNeitherIsRefused) {
    const PickedFile picked{.name = "takeout-001.zip"};
    EXPECT_EQ(failureOf([&] { copyStreamToStablePath(picked, files_, documents_.path()); }),
              "File identifier or path is null. Cannot proceed.");
    EXPECT_THROW(copyStreamToStablePath(picked), AppException);
}

TEST_F(CopyStreamToStablePath, CopiesTheContentIntoTheDocumentsFolder) {
    std::string bytes;
    // 7 shares no factor with 256, so each block of 256 consecutive values of i yields all 256
    // byte values; static_cast<char> wraps the values above 127.
    for (int i = 0; i < 200'000; ++i) {  // several chunks, with every byte value
        bytes.push_back(static_cast<char>(i * 7 % 256));
    }
    writeFile(source_ / "picked.zip", bytes);
    const PickedFile picked{.name = "takeout-001.zip",
                            .identifier = fileUri(source_ / "picked.zip")};
    const std::string copy = copyStreamToStablePath(picked, files_, documents_.path());
    // The copy is named after picked.name, not after the source file "picked.zip".
    EXPECT_EQ(fs::path(copy), documents_ / "takeout-001.zip");
    EXPECT_EQ(readFile(copy), bytes);
}

// With "takeout.zip" and "takeout (1).zip" both taken, the counter goes before the extension and
// stops at the first free name, "takeout (2).zip".
TEST_F(CopyStreamToStablePath, AnExistingFileIsNeverOverwritten) {
    writeFile(source_ / "picked.zip", "new");
    writeFile(documents_ / "takeout.zip", "old");
    writeFile(documents_ / "takeout (1).zip", "older");
    const PickedFile picked{.name = "takeout.zip", .identifier = fileUri(source_ / "picked.zip")};
    const std::string copy = copyStreamToStablePath(picked, files_, documents_.path());
    EXPECT_EQ(fs::path(copy), documents_ / "takeout (2).zip");
    EXPECT_EQ(readFile(copy), "new");
    EXPECT_EQ(readFile(documents_ / "takeout.zip"), "old");
    EXPECT_EQ(readFile(documents_ / "takeout (1).zip"), "older");
}

// Only the last name component is kept, so "../escaped.zip" lands in inner/escaped.zip and nothing
// appears in the parent folder.
TEST_F(CopyStreamToStablePath, ANameCannotLeadOutOfTheDocumentsFolder) {
    writeFile(source_ / "picked.zip", "bytes");
    const fs::path inner = documents_ / "inner";
    fs::create_directory(inner);
    const PickedFile picked{.name = "../escaped.zip",
                            .identifier = fileUri(source_ / "picked.zip")};
    EXPECT_EQ(fs::path(copyStreamToStablePath(picked, files_, inner)), inner / "escaped.zip");
    EXPECT_FALSE(fs::exists(documents_ / "escaped.zip"));
}

// Every row must leave just the old "takeout.zip" with its old content, so a partial copy is
// removed and the existing file is untouched.
TEST_F(CopyStreamToStablePath, AFailedCopyLeavesNothingBehind) {
    writeFile(documents_ / "takeout.zip", "old");
    struct Row {
        const char* what;
        std::string identifier;
        std::function<std::unique_ptr<platform::ContentReader>()> reader;
        std::string failure;
        // Asked between chunks: stop after that many chunks (never when negative).
        int stopAfter = -1;
    };
    // Returns a factory rather than a reader, so each row builds a fresh reader with its own chunk
    // count.
    auto failingAfter = [](int n) { return [n] { return std::make_unique<FailingReader>(n); }; };
    const std::vector<Row> rows{
        {"the stream fails before its first chunk", "file:///x.zip", failingAfter(0),
         "device gone"},
        {"the stream fails half way", "file:///x.zip", failingAfter(3), "device gone"},
        {"the reader refuses the URI", "content://picker/42",
         [] { return std::make_unique<RefusingReader>(); }, "permission denied"},
        {"a stop is requested half way", "file:///x.zip", failingAfter(1000),
         "the copy was stopped", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto reader = row.reader();
        const PickedFile picked{.name = "takeout.zip", .identifier = row.identifier};
        int asked = 0;
        // && short-circuits, so `asked` only counts when stopAfter >= 0. With stopAfter = 3 the
        // first three calls return false and the fourth returns true, well before the 1000-chunk
        // reader would fail.
        const auto stopRequested = [&] { return row.stopAfter >= 0 && asked++ >= row.stopAfter; };
        EXPECT_EQ(failureOf([&] {
                      copyStreamToStablePath(picked, *reader, documents_.path(), stopRequested);
                  }),
                  "Failed to finalize file copy: " + row.failure);
        EXPECT_EQ(namesIn(documents_.path()), std::vector<std::string>{"takeout.zip"});
        EXPECT_EQ(readFile(documents_ / "takeout.zip"), "old");
    }
}

// The identifiers are a malformed URL, a URI that files_ cannot open, and a file URI to a missing
// file. Only the prefix is checked, because the rest of each message comes from the reader.
TEST_F(CopyStreamToStablePath, IdentifiersThatCannotBeReadFailTheCopy) {
    for (const std::string& identifier :
         {std::string("http://[::1"), std::string("content://picker/42"),
          fileUri(source_ / "missing.zip")}) {
        SCOPED_TRACE(identifier);
        const PickedFile picked{.name = "takeout.zip", .identifier = identifier};
        const std::string failure =
            failureOf([&] { copyStreamToStablePath(picked, files_, documents_.path()); });
        // rfind with start position 0 can only match at the beginning, so this is a starts-with
        // test.
        EXPECT_EQ(failure.rfind("Failed to finalize file copy: ", 0), 0u) << failure;
        EXPECT_TRUE(namesIn(documents_.path()).empty());
    }
}

}  // namespace
}  // namespace quillbarge

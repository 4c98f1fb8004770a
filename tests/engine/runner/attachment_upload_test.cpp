// Attachments end to end: found in the archives, squashed or converted, uploaded into
// a Notion file upload and attached to the note's page, through a real upload worker,
// the real converters and the Notion stand-in.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/runner/metadata_extractor.h"
#include "tests/support/notion_stand_in.h"
#include "tests/support/test_images.h"
#include "tests/support/upload_run_harness.h"
#include "tests/support/zip_builder.h"

namespace quillbarge {
namespace {

using namespace std::chrono_literals;
using test::NotionStandIn;
using test::RunLine;
using test::StandInFault;
using test::UploadRunHarness;
using test::ZipBuilder;

// The 5 MiB limit that the log lines call "5MB". A file of exactly this many bytes is not
// squashed.
constexpr std::size_t limit = 5 * 1024 * 1024;

// Every field but the title and attachments is fixed, so the tests differ only in what they
// attach.
Json noteWith(const std::string& title, Json attachments) {
    return Json{{"color", "DEFAULT"},
                {"isTrashed", false},
                {"isPinned", false},
                {"isArchived", false},
                {"textContent", "x"},
                {"title", title},
                {"userEditedTimestampUsec", 1700000000000000},
                {"attachments", std::move(attachments)}};
}

// filePath is looked up next to the note in its archive: "gone.jpg" in a note at Keep/n.json is
// reported as Keep/gone.jpg.
Json attachment(const std::string& file, const std::string& mime) {
    return Json{{"filePath", file}, {"mimetype", mime}};
}

// A fixed seed gives the same bytes on every run. Each byte is the low eight bits of one 32-bit
// draw.
Bytes randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) {
        b = static_cast<std::uint8_t>(rng());
    }
    return out;
}

// A real JPEG padded after its end marker to exactly n bytes; decoders ignore the rest.
Bytes jpegOfSize(std::size_t n) {
    // Noise keeps the JPEG large but below n, as the check asserts, so resize only appends zero
    // padding.
    Bytes jpeg = test::encodedPicture(test::binaryNoisePicture(1200, 900), "JPG", 90);
    EXPECT_LT(jpeg.size(), n);
    jpeg.resize(n, 0);
    return jpeg;
}

// A raw AMR-NB voice note, as real exports name ".3gp", made with sox.
Bytes amrRecording(const std::filesystem::path& dir) {
    const auto amr = dir / "voice.amr";
    // The sox tool must be on the path. The zero exit status is checked before the file is read.
    const std::string command =
        "sox -n -r 8000 -c 1 -t amr-nb '" + amr.string() + "' synth 2 sine 440 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(amr, std::ios::binary);
    // Reads the whole file as raw bytes; the extra parentheses keep the declaration from parsing
    // as a function.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test gets its own NotionStandIn with one shared parent page, and a temporary directory for
// the archives it writes.
class AttachmentUpload : public ::testing::Test {
  protected:
    UploadDataBundle bundle(std::vector<std::string> archives) {
        return test::standInBundle(stand, parent, std::move(archives));
    }
    // The name is matched as a substring anywhere in the message, and the lines keep their run
    // order.
    std::vector<RunLine> linesAbout(const UploadRunHarness& h, const std::string& name) {
        std::vector<RunLine> out;
        for (const RunLine& l : h.lines()) {
            if (l.message.find(name) != std::string::npos) {
                out.push_back(l);
            }
        }
        return out;
    }
    // Writes the archive into the test's temporary directory and returns the path to hand to the
    // bundle.
    std::string write(ZipBuilder& zip, const std::string& name) {
        std::string path = (dir / name).string();
        zip.write(path);
        return path;
    }
    // An archive of one note with one small PNG attachment, "p.png".
    std::string onePngNote(const std::string& title) {
        ZipBuilder zip;
        zip.file("n.json", noteWith(title, Json::array({attachment("p.png", "image/png")})).dump());
        zip.file("p.png", test::encodedPicture(test::gradientPicture(8, 8), "PNG"));
        return write(zip, "a.zip");
    }
    // Reads from the last counters message the run sent; at() throws if the counter is absent.
    std::int64_t counter(const UploadRunHarness& h, const char* name) {
        return h.lastCounters().at(name).as<std::int64_t>();
    }

    NotionStandIn stand;
    // Initialised from stand, so stand must stay declared above it.
    std::string parent = stand.addSharedPage();
    test::TempDir dir;
};

// The JPEG of exactly limit bytes is sent byte for byte. The one of limit + 1 bytes is squashed
// under the limit and still begins with the JPEG start-of-image marker FF D8.
TEST_F(AttachmentUpload, AJpegAtTheLimitIsUploadedAsItIsAndOneByteMoreIsSquashed) {
    const Bytes atLimit = jpegOfSize(limit);
    const Bytes overLimit = jpegOfSize(limit + 1);
    ZipBuilder zip;
    zip.file("Takeout/Keep/a.json",
             noteWith("Photos", Json::array({attachment("at.jpg", "image/jpeg"),
                                             attachment("over.jpg", "image/jpeg")}))
                 .dump());
    zip.file("Takeout/Keep/at.jpg", atLimit, true);
    zip.file("Takeout/Keep/over.jpg", overLimit, true);
    UploadDataBundle b = bundle({write(zip, "a.zip")});
    // Squashing happens only when this is set; the GIF test below sets it too, yet no squash is
    // tried there.
    b.squashAttachments = true;
    UploadRunHarness h;
    h.start(b, stand.baseUrl());
    h.runToEnd();

    auto uploads = stand.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].fileName, "at.jpg");
    EXPECT_EQ(uploads[0].bytes, std::string(atLimit.begin(), atLimit.end()));
    EXPECT_EQ(uploads[1].fileName, "over.jpg");
    EXPECT_LE(uploads[1].bytes.size(), limit);
    EXPECT_EQ(uploads[1].bytes.substr(0, 2), "\xFF\xD8");
    const std::string page = stand.pages().at(0).id;
    for (const auto& u : uploads) {
        ASSERT_EQ(u.attachments.size(), 1u);
        EXPECT_EQ(u.attachments[0].pageId, page);
        EXPECT_EQ(u.attachments[0].blockType, "image");
    }
    std::vector<RunLine> over = linesAbout(h, "over.jpg");
    ASSERT_GE(over.size(), 2u);
    // The size is printed to one decimal, so 5,242,881 bytes shows as 5.0 MB.
    EXPECT_EQ(over[0], (RunLine{"verbose",
                                "JPEG attachment over.jpg for \"Photos\" is 5.0 MB, which over the "
                                "5MB size limit. Squashing...",
                                std::nullopt}));
    EXPECT_EQ(over[1].level, "info");
    EXPECT_EQ(over[1].message.rfind("Successfully squashed JPEG attachment over.jpg for \"Photos\" "
                                    "to circumvent the 5MB size limit. It is now ",
                                    0),
              0u);
    for (const RunLine& l : linesAbout(h, "at.jpg")) {
        EXPECT_EQ(l.message.find("Squashing"), std::string::npos);
    }
    // The squashed file counts as copied like the untouched one, and nothing is skipped.
    EXPECT_EQ(counter(h, "attachmentsCount"), 2);
    EXPECT_EQ(counter(h, "skippedAttachmentsCount"), 0);
}

TEST_F(AttachmentUpload, AGifOverTheLimitIsUploadedUnchangedAndRefusedByNotion) {
    // Random bytes with the GIF89a signature over the first six give a GIF 100 bytes over the
    // limit.
    Bytes gif = randomBytes(limit + 100, 7);
    std::copy_n("GIF89a", 6, gif.begin());
    ZipBuilder zip;
    zip.file("Keep/n.json",
             noteWith("Gif", Json::array({attachment("anim.gif", "image/gif")})).dump());
    zip.file("Keep/anim.gif", gif, true);
    UploadDataBundle b = bundle({write(zip, "a.zip")});
    b.squashAttachments = true;
    // One attempt, so the refusal produces exactly one byte send.
    b.maxAttempts = 1;
    UploadRunHarness h;
    h.start(b, stand.baseUrl());
    h.runToEnd();
    // No squash is tried; Notion refuses a file over its limit, and the skip is counted.
    std::vector<RunLine> lines = linesAbout(h, "anim.gif");
    for (const RunLine& l : lines) {
        EXPECT_EQ(l.message.find("Squash"), std::string::npos) << l.message;
    }
    auto sends = stand.requests("POST", "/v1/file_uploads/*/send");
    ASSERT_EQ(sends.size(), 1u);
    ASSERT_EQ(sends[0].parts.size(), 1u);
    EXPECT_EQ(sends[0].parts[0].bytes, std::string(gif.begin(), gif.end()));
    EXPECT_EQ(lines.back().level, "error");
    EXPECT_EQ(lines.back().message.rfind(
                  "Failed to upload bytes for \"anim.gif\": Status: 400, Body: ", 0),
              0u);
    // The refusal counts both as a skip and as an over-limit skip.
    EXPECT_EQ(counter(h, "skippedAttachmentsCount"), 1);
    EXPECT_EQ(counter(h, "skippedOverLimitAttachmentsCount"), 1);
}

// squashAttachments is left unset, yet the AMR recording stored as ".3gp" is still converted.
TEST_F(AttachmentUpload, AVoiceNoteIsConvertedToM4aEvenWithoutSquashing) {
    const Bytes amr = amrRecording(dir.path());
    ZipBuilder zip;
    zip.file("Takeout/Keep/v.json",
             noteWith("Voice", Json::array({attachment("1690859067849.259766.3gp", "audio/3gp")}))
                 .dump());
    zip.file("Takeout/Keep/1690859067849.259766.3gp", amr);
    UploadRunHarness h;
    h.start(bundle({write(zip, "a.zip")}), stand.baseUrl());
    h.runToEnd();

    auto uploads = stand.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    // Only the extension changes; the rest of the name, dots included, is kept.
    EXPECT_EQ(uploads[0].fileName, "1690859067849.259766.m4a");
    EXPECT_EQ(uploads[0].contentType, "audio/mp4");
    EXPECT_EQ(uploads[0].partContentType, "audio/mp4");
    // Bytes 4 to 11 of an MP4 file hold the ftyp box type and its brand, here M4A.
    EXPECT_EQ(uploads[0].bytes.substr(4, 8), "ftypM4A ");
    ASSERT_EQ(uploads[0].attachments.size(), 1u);
    EXPECT_EQ(uploads[0].attachments[0].blockType, "audio");
    std::vector<std::string> t = h.texts();
    EXPECT_NE(std::find(t.begin(), t.end(),
                        "3gp audio attachment 1690859067849.259766.3gp for \"Voice\" needs to be "
                        "converted to the m4a format. Converting..."),
              t.end());
    int ffmpegJobs = 0;
    for (const Map& m : h.messages()) {
        // Counts the run's messages of type "ffmpeg"; one conversion gives exactly one.
        ffmpegJobs += m.contains("type") && m.at("type") == Value("ffmpeg");
    }
    EXPECT_EQ(ffmpegJobs, 1);
    EXPECT_EQ(counter(h, "attachmentsCount"), 1);
}

TEST_F(AttachmentUpload, AnAttachmentInAnotherArchiveIsFoundThroughTheIndexAndOpenedOnce) {
    ZipBuilder first;
    first.file("Takeout/Keep/a.json",
               noteWith("Split", Json::array({attachment("pic.png", "image/png")})).dump());
    const std::string firstPath = write(first, "takeout-001.zip");
    ZipBuilder second;
    second.file("Takeout/Keep/pic.png", test::encodedPicture(test::gradientPicture(64, 64), "PNG"));
    second.file("Takeout/Keep/b.json", noteWith("In the second", Json::array()).dump());
    const std::string secondPath = write(second, "takeout-002.zip");

    UploadDataBundle b = bundle({firstPath, secondPath});
    // The index maps each archive entry to the archive that holds it, so the note's attachment is
    // read from the second archive.
    b.attachmentIndex["Takeout/Keep/pic.png"] = secondPath;
    b.attachmentIndex["Takeout/Keep/a.json"] = firstPath;
    b.attachmentIndex["Takeout/Keep/b.json"] = secondPath;
    // Slowing the attach request gives the test time to delete the second archive while the
    // attachment is being attached.
    stand.injectFault("PATCH", "/v1/blocks/*/children", StandInFault::delayHead(300ms));
    UploadRunHarness h;
    h.start(b, stand.baseUrl());
    ASSERT_TRUE(h.runUntil([](const Map& m) {
        const Value* v = m.find("message");
        return v && v->as<std::string>().rfind("Attaching pic.png", 0) == 0;
    }));
    // From here on only the archive opened for the attachment can serve the walk.
    std::filesystem::remove(secondPath);
    h.runToEnd();
    std::vector<std::string> t = h.texts();
    EXPECT_EQ(std::find(t.begin(), t.end(), "Archive not found: " + secondPath), t.end());
    ASSERT_EQ(stand.uploads().size(), 1u);
    EXPECT_EQ(stand.uploads()[0].attachments.at(0).pageId, stand.pages().at(0).id);
    // Both notes get pages: the one in the first archive and the one in the deleted second.
    EXPECT_EQ(stand.pages().size(), 2u);
    EXPECT_EQ(counter(h, "archivesCount"), 2);
    EXPECT_EQ(counter(h, "attachmentsCount"), 1);
}

TEST_F(AttachmentUpload, AJpegNamedWithTheOtherSpellingIsStillFound) {
    ZipBuilder zip;
    // The note names ".jpeg" where the archive holds ".jpg", and "JPG" where it holds "jpeg". Both
    // are found; gone.jpg exists under no spelling and is the one skip.
    zip.file(
        "Keep/n.json",
        noteWith("Spelling", Json::array({attachment("1575644606804.1339680577.jpeg", "image/jpeg"),
                                          attachment("IMG.JPG", "image/jpeg"),
                                          attachment("gone.jpg", "image/jpeg")}))
            .dump());
    const Bytes jpeg = test::encodedPicture(test::gradientPicture(32, 32), "JPG", 80);
    zip.file("Keep/1575644606804.1339680577.jpg", jpeg);
    zip.file("Keep/IMG.jpeg", jpeg);
    UploadRunHarness h;
    h.start(bundle({write(zip, "a.zip")}), stand.baseUrl());
    h.runToEnd();
    EXPECT_EQ(stand.uploads().size(), 2u);
    EXPECT_EQ(counter(h, "attachmentsCount"), 2);
    EXPECT_EQ(counter(h, "skippedAttachmentsCount"), 1);
    std::vector<std::string> t = h.texts();
    EXPECT_NE(std::find(t.begin(), t.end(), "Attachment file not found in archive: Keep/gone.jpg"),
              t.end());
}

struct TriesCase {
    const char* name;
    int attempts;
    std::vector<RunLine> expected;
};
// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const TriesCase& c, std::ostream* os) {
    *os << c.name;
}

class SlotTries : public AttachmentUpload, public ::testing::WithParamInterface<TriesCase> {};

TEST_P(SlotTries, FollowEachOtherWithTheirRetryAndFinalLines) {
    const TriesCase& c = GetParam();
    ZipBuilder zip;
    zip.file("n.json", noteWith("Tries", Json::array({attachment("p.png", "image/png")})).dump());
    zip.file("p.png", test::encodedPicture(test::gradientPicture(8, 8), "PNG"));
    UploadDataBundle b = bundle({write(zip, "a.zip")});
    b.maxAttempts = c.attempts;
    // The last argument gives how many matching requests fail; -1 makes every slot request fail,
    // while 2 below fails only the first two.
    stand.injectFault("POST", "/v1/file_uploads",
                      StandInFault::notionError(503, "service_unavailable", "down"), -1);
    UploadRunHarness h;
    h.start(b, stand.baseUrl());
    h.runToEnd();
    std::vector<RunLine> lines = linesAbout(h, "p.png");
    // The extra line is the "Processing" line, logged before any slot request.
    ASSERT_EQ(lines.size(), c.expected.size() + 1);
    EXPECT_EQ(lines[0],
              (RunLine{"verbose", "Processing attachment: p.png for \"Tries\"...", std::nullopt}));
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(lines[i + 1].level, c.expected[i].level);
        // Matched as a prefix, because each message goes on with the server's address.
        EXPECT_EQ(lines[i + 1].message.rfind(c.expected[i].message, 0), 0u) << lines[i + 1].message;
    }
    EXPECT_EQ(stand.requests("POST", "/v1/file_uploads").size(),
              static_cast<std::size_t>(c.attempts));
    // With 0 attempts no slot request is sent at all, yet the attachment is still skipped, and its
    // note still counts as copied.
    EXPECT_EQ(counter(h, "skippedAttachmentsCount"), 1);
    EXPECT_EQ(counter(h, "skippedOverLimitAttachmentsCount"), 0);
    EXPECT_EQ(counter(h, "notesCount"), 1);
}

const std::string slotError =
    "NotionApiException: [503] Call to ";  // the rest names the stand-in's address

INSTANTIATE_TEST_SUITE_P(
    Attempts, SlotTries,
    ::testing::Values(
        TriesCase{"None", 0, {}},
        TriesCase{
            "One",
            1,
            {{"error", "Failed to create upload slot for \"p.png\" after 1 attempts: " + slotError,
              std::nullopt}}},
        TriesCase{
            "Three",
            3,
            {{"verbose", "Failed to create upload slot for \"p.png\": " + slotError, std::nullopt},
             {"verbose", "Failed to create upload slot for \"p.png\": " + slotError, std::nullopt},
             {"error", "Failed to create upload slot for \"p.png\" after 3 attempts: " + slotError,
              std::nullopt}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AttachmentUpload, RetryLinesNameTheirAttempt) {
    ZipBuilder zip;
    zip.file("n.json", noteWith("Tries", Json::array({attachment("p.png", "image/png")})).dump());
    zip.file("p.png", test::encodedPicture(test::gradientPicture(8, 8), "PNG"));
    // Only the first two slot requests fail, so the bundle's 3 attempts end with a slot on the
    // third.
    stand.injectFault("POST", "/v1/file_uploads",
                      StandInFault::notionError(409, "conflict_error", "again"), 2);
    UploadRunHarness h;
    h.start(bundle({write(zip, "a.zip")}), stand.baseUrl());
    h.runToEnd();
    std::vector<RunLine> lines = linesAbout(h, "Retrying");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].message.find(". Retrying (attempt 1 of 3)..."), std::string::npos);
    EXPECT_NE(lines[1].message.find(". Retrying (attempt 2 of 3)..."), std::string::npos);
    EXPECT_EQ(counter(h, "attachmentsCount"), 1);  // the third try got the slot
}

TEST_F(AttachmentUpload, APdfGetsAnUploadButEveryAttachTryFails) {
    ZipBuilder zip;
    zip.file("n.json",
             noteWith("Doc", Json::array({attachment("doc.pdf", "application/pdf")})).dump());
    zip.file("doc.pdf", std::string("%PDF-1.4 tiny"));
    UploadRunHarness h;
    h.start(bundle({write(zip, "a.zip")}), stand.baseUrl());
    h.runToEnd();
    const std::string page = stand.pages().at(0).id;
    // The upload slot and the byte send both succeed; only attaching fails, because the MIME
    // type's major part "application" is not handled.
    const std::string unexpected =
        "Exception: Encountered attachment with unexpected MIME type \"application\"";
    std::vector<RunLine> lines = linesAbout(h, "to page \"" + page + "\"");
    // Two retry lines and the final error; the middle retry line is not checked.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message, "Failed to attach block for \"doc.pdf\" to page \"" + page +
                                    "\": " + unexpected + ". Retrying (attempt 1 of 3)...");
    EXPECT_EQ(lines[2], (RunLine{"error",
                                 "Failed to attach block for \"doc.pdf\" to page \"" + page +
                                     "\" after 3 attempts: " + unexpected,
                                 std::nullopt}));
    ASSERT_EQ(stand.uploads().size(), 1u);
    // The file reached Notion as "uploaded" but was never attached to a page, so it counts as
    // skipped and not as copied.
    EXPECT_EQ(stand.uploads()[0].status, "uploaded");
    EXPECT_TRUE(stand.uploads()[0].attachments.empty());
    EXPECT_EQ(counter(h, "skippedAttachmentsCount"), 1);
    EXPECT_EQ(counter(h, "attachmentsCount"), 0);
}

TEST_F(AttachmentUpload, AStalledByteUploadIsAFailedTry) {
    ZipBuilder zip;
    zip.file("n.json", noteWith("Slow", Json::array({attachment("p.png", "image/png")})).dump());
    zip.file("p.png", test::encodedPicture(test::gradientPicture(8, 8), "PNG"));
    UploadDataBundle b = bundle({write(zip, "a.zip")});
    // A 1-second timeout against a 3-second delay makes the first send time out with no status,
    // logged as "status null".
    b.httpTimeoutSeconds = 1;
    b.maxAttempts = 2;
    stand.injectFault("POST", "/v1/file_uploads/*/send", StandInFault::delayHead(3s));
    UploadRunHarness h;
    h.start(b, stand.baseUrl());
    h.runToEnd();
    std::vector<RunLine> lines = linesAbout(h, "Failed to upload bytes");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(
        lines[0].message,
        "Failed to upload bytes for \"p.png\" with status null. Retrying (attempt 1 of 2)...");
    // The late first try went through on Notion's side, so the second finds it done.
    EXPECT_EQ(
        lines[1].message.rfind("Failed to upload bytes for \"p.png\": Status: 400, Body: ", 0), 0u);
    EXPECT_EQ(counter(h, "skippedAttachmentsCount"), 1);
}

// An answer that a resend cannot change ends the byte tries at once; a time-out, a
// conflict and a server error are tried again.
TEST_F(AttachmentUpload, OnlyAnswersThatAResendMayChangeAreTriedAgain) {
    struct Row {
        int status;
        bool retried;
    };
    const std::string retry = "Failed to upload bytes for \"p.png\" with status ";
    const std::string finalLine = "Failed to upload bytes for \"p.png\": Status: ";
    // Written once and reused for every row; each row builds its own server below.
    const std::string path = onePngNote("Tries");
    for (const Row row : {Row{413, false}, Row{400, false}, Row{404, false}, Row{408, true},
                          Row{409, true}, Row{500, true}, Row{503, true}}) {
        SCOPED_TRACE(row.status);
        const std::string status = std::to_string(row.status);
        // A fresh server per row, so its request and upload records start empty for each status.
        NotionStandIn refusing;
        UploadDataBundle b = test::standInBundle(refusing, refusing.addSharedPage(), {path});
        refusing.injectFault("POST", "/v1/file_uploads/*/send",
                             StandInFault::notionError(row.status, "refused", "no"), -1);
        UploadRunHarness h;
        h.start(b, refusing.baseUrl());
        h.runToEnd();

        std::vector<RunLine> lines;
        for (const RunLine& l : h.lines()) {
            if (l.message.rfind("Failed to upload bytes", 0) == 0) {
                lines.push_back(l);
            }
        }
        std::vector<RunLine> expected;
        if (row.retried) {
            // The bundle's 3 attempts give two retry lines before the final error for a status
            // that is tried again.
            for (int i = 1; i <= 2; ++i) {
                expected.push_back(
                    {"verbose",
                     retry + status + ". Retrying (attempt " + std::to_string(i) + " of 3)...",
                     std::nullopt});
            }
        }
        ASSERT_EQ(lines.size(), expected.size() + 1);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(lines[i], expected[i]);
        }
        EXPECT_EQ(lines.back().level, "error");
        // The final line carries the refusal's JSON body, so it starts with "{" after the status.
        EXPECT_EQ(lines.back().message.rfind(finalLine + status + ", Body: {", 0), 0u)
            << lines.back().message;
        // Three sends when the status is tried again, and a single send when it is not.
        EXPECT_EQ(refusing.requests("POST", "/v1/file_uploads/*/send").size(),
                  row.retried ? 3u : 1u);
        EXPECT_EQ(h.lastCounters().at("skippedAttachmentsCount").as<std::int64_t>(), 1);
        EXPECT_EQ(h.lastCounters().at("attachmentsCount").as<std::int64_t>(), 0);
    }
}

// Each try may wait and resend up to 5 times; the count in the line is the wait, not the try.
std::string waitLine(int status, const std::string& wait, int retry) {
    return "Notion answered the upload of \"p.png\" with status " + std::to_string(status) +
           ": waiting " + wait + " before retry " + std::to_string(retry) + " of 5...";
}

TEST_F(AttachmentUpload, ByteUploadsAskedToComeBackLaterAreSentAgainWithoutUsingATry) {
    struct Row {
        const char* name;
        StandInFault fault;
        int status;
    };
    const std::vector<Row> rows = {
        {"rate limited", StandInFault::rateLimited("0"), 429},
        {"overloaded", StandInFault::overloaded("0"), 529},
    };
    ZipBuilder zip;
    zip.file("n.json", noteWith("Busy", Json::array({attachment("p.png", "image/png")})).dump());
    const Bytes png = test::encodedPicture(test::gradientPicture(8, 8), "PNG");
    zip.file("p.png", png);
    const std::string path = write(zip, "a.zip");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NotionStandIn busy;
        UploadDataBundle b = test::standInBundle(busy, busy.addSharedPage(), {path});
        b.maxAttempts = 1;
        // Two busy answers, then acceptance. With one attempt allowed, the third send succeeds, so
        // the waits did not use the try.
        busy.injectFault("POST", "/v1/file_uploads/*/send", row.fault, 2);
        UploadRunHarness h;
        h.start(b, busy.baseUrl());
        h.runToEnd();
        std::vector<RunLine> waits;
        for (const RunLine& l : h.lines()) {
            if (l.message.rfind("Notion answered the upload", 0) == 0 ||
                l.message.rfind("Failed to upload bytes", 0) == 0) {
                waits.push_back(l);
            }
        }
        EXPECT_EQ(waits, (std::vector<RunLine>{
                             {"verbose", waitLine(row.status, "0 seconds", 1), std::nullopt},
                             {"verbose", waitLine(row.status, "0 seconds", 2), std::nullopt},
                         }));
        const auto sends = busy.requests("POST", "/v1/file_uploads/*/send");
        ASSERT_EQ(sends.size(), 3u);
        for (const auto& send : sends) {
            ASSERT_EQ(send.parts.size(), 1u);
            // Every resend carries the whole PNG again in a single part.
            EXPECT_EQ(send.parts[0].bytes, std::string(png.begin(), png.end()));
        }
        ASSERT_EQ(busy.uploads().size(), 1u);
        EXPECT_EQ(busy.uploads()[0].attachments.size(), 1u);
        EXPECT_EQ(h.lastCounters().at("attachmentsCount").as<std::int64_t>(), 1);
    }
}

TEST_F(AttachmentUpload, AByteUploadStillRateLimitedAfterItsWaitsIsAFailedTry) {
    UploadDataBundle b = bundle({onePngNote("Busy")});
    b.maxAttempts = 2;
    // Every send is refused. Each try makes 1 send and 5 resends after waits, so the 2 tries make
    // 12 sends.
    stand.injectFault("POST", "/v1/file_uploads/*/send", StandInFault::rateLimited("0"), -1);
    UploadRunHarness h;
    h.start(b, stand.baseUrl());
    h.runToEnd();
    std::vector<RunLine> lines = linesAbout(h, "p.png");
    std::vector<std::string> expected;
    for (int i = 1; i <= 5; ++i) {
        expected.push_back(waitLine(429, "0 seconds", i));
    }
    expected.push_back(
        "Failed to upload bytes for \"p.png\" with status 429. Retrying (attempt 1 of 2)...");
    for (int i = 1; i <= 5; ++i) {
        expected.push_back(waitLine(429, "0 seconds", i));
    }
    expected.push_back("Failed to upload bytes for \"p.png\": Status: 429, Body: ");
    // After "Processing" and "Uploading": the waits and the tries' lines, as before.
    ASSERT_EQ(lines.size(), expected.size() + 2);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[i + 2].message.rfind(expected[i], 0), 0u) << lines[i + 2].message;
    }
    EXPECT_EQ(lines.back().level, "error");
    EXPECT_EQ(stand.requests("POST", "/v1/file_uploads/*/send").size(), 12u);
    EXPECT_EQ(counter(h, "skippedAttachmentsCount"), 1);
}

TEST_F(AttachmentUpload, AKillEndsARateLimitWaitOfTheByteUploadAtOnce) {
    const std::string path = onePngNote("Busy");
    // Asks for a 60-second wait on every send, so the run sits in its first wait until killed.
    stand.injectFault("POST", "/v1/file_uploads/*/send", StandInFault::rateLimited("60"), -1);
    UploadRunHarness h;
    h.start(bundle({path}), stand.baseUrl());
    ASSERT_TRUE(h.runUntil(test::lineIs(waitLine(429, "60 seconds", 1))));
    h.kill();
    // Far less than the minute asked for.
    h.runToEnd(10s);
    EXPECT_TRUE(h.ended());
    // The kill also stops any resend: only the first send was made.
    EXPECT_EQ(stand.requests("POST", "/v1/file_uploads/*/send").size(), 1u);
}

// Notion's average of three requests a second, against a run that sends as fast as it
// can: every note and attachment still arrives.
TEST(AttachmentUploadUnderRateLimit, CopiesEverythingThatACalmRunCopies) {
    NotionStandIn::Options options;
    // Three requests a second on average, against a run that does not slow itself.
    options.requestsPerSecond = 3;
    NotionStandIn limited(options);
    test::TempDir dir;
    ZipBuilder zip;
    const Bytes png = test::encodedPicture(test::gradientPicture(8, 8), "PNG");
    // Two notes with two attachments each: two pages and four uploads.
    for (const char* title : {"one", "two"}) {
        const std::string t = title;
        zip.file("Keep/" + t + ".json",
                 noteWith(t, Json::array({attachment(t + "-a.png", "image/png"),
                                          attachment(t + "-b.png", "image/png")}))
                     .dump());
        zip.file("Keep/" + t + "-a.png", png);
        zip.file("Keep/" + t + "-b.png", png);
    }
    const std::string path = (dir.path() / "a.zip").string();
    zip.write(path);
    UploadRunHarness h;
    h.start(test::standInBundle(limited, limited.addSharedPage(), {path}), limited.baseUrl());
    ASSERT_TRUE(h.runUntil(test::lineIs("Upload complete!")));
    h.runToEnd();

    EXPECT_EQ(limited.pages().size(), 2u);
    ASSERT_EQ(limited.uploads().size(), 4u);
    for (const auto& u : limited.uploads()) {
        EXPECT_EQ(u.attachments.size(), 1u) << u.fileName;
    }
    int limitedAnswers = 0;
    for (const auto& r : limited.requests()) {
        // Counts the 429 answers, to show that the rate limit turned requests away.
        limitedAnswers += r.status == 429;
    }
    EXPECT_GT(limitedAnswers, 0);  // the limit did bite
    EXPECT_EQ(h.lastCounters(), (Map{{"archivesCount", 1},
                                     {"notesCount", 2},
                                     {"skippedNotesCount", 0},
                                     {"attachmentsCount", 4},
                                     {"skippedAttachmentsCount", 0},
                                     {"skippedOverLimitAttachmentsCount", 0}}));
}

// The complete road: an export split over two archives, scanned by the scanning worker,
// its index handed to the upload run, and every note and attachment checked in Notion.
TEST_F(AttachmentUpload, TheCompleteRoadFromScanToPages) {
    const Bytes png = test::encodedPicture(test::gradientPicture(40, 30), "PNG");
    const Bytes jpeg = test::encodedPicture(test::gradientPicture(60, 40), "JPG", 85);
    const Bytes amr = amrRecording(dir.path());
    ZipBuilder first;
    // A file that is not a note, which the scan and the run pass over.
    first.file("Takeout/archive_browser.html", std::string("<html></html>"));
    first.file(
        "Takeout/Keep/Shopping.json",
        Json{{"color", "YELLOW"},
             {"isTrashed", false},
             {"isPinned", true},
             {"isArchived", false},
             {"listContent", Json::array({{{"text", "milk"}, {"isChecked", false}}})},
             {"title", "Shopping"},
             {"userEditedTimestampUsec", 1738249283085000},
             {"createdTimestampUsec", 1738249191215000},
             {"labels", Json::array({{{"name", "Home"}}})},
             {"attachments", Json::array({attachment("1711987162330.327806100.png", "image/png")})}}
            .dump());
    // An HTML twin of the JSON note; the page count below shows it is not copied as a second note.
    first.file("Takeout/Keep/Shopping.html", std::string("<html>twin</html>"));
    first.file("Takeout/Keep/Trip.json",
               Json{{"color", "DEFAULT"},
                    {"isTrashed", false},
                    {"isPinned", false},
                    {"isArchived", true},
                    {"textContent", "Day one\nDay two"},
                    {"title", "Trip"},
                    {"userEditedTimestampUsec", 1729518341059120},
                    {"labels", Json::array({{{"name", "Travel"}}})},
                    {"attachments",
                     Json::array({attachment("15b807dfd35.9d0e780fc8254993.jpeg", "image/jpeg"),
                                  attachment("1701cb1389c.916574fdea0a442b.3gp", "audio/3gp")})}}
                   .dump());
    // A trashed note: the scan counts it, but the run leaves it out once selectedTrashed is false.
    first.file("Takeout/Keep/Old.json", Json{{"color", "RED"},
                                             {"isTrashed", true},
                                             {"isPinned", false},
                                             {"isArchived", false},
                                             {"textContent", "gone"},
                                             {"title", "Old"},
                                             {"userEditedTimestampUsec", 0}}
                                            .dump());
    first.file("Takeout/Keep/Labels.txt", std::string("Home\nTravel\n"));
    const std::string firstPath = write(first, "takeout-20260605T094613Z-3-001.zip");
    // The second archive holds only attachments, so the notes in the first can reach them only
    // through the index.
    ZipBuilder second;
    second.file("Takeout/Keep/1711987162330.327806100.png", png);
    second.file("Takeout/Keep/15b807dfd35.9d0e780fc8254993.jpg", jpeg);
    second.file("Takeout/Keep/1701cb1389c.916574fdea0a442b.3gp", amr);
    const std::string secondPath = write(second, "takeout-20260605T094613Z-3-002.zip");

    // Scan, as the Takeout archives screen does.
    ReceivePort scanPort;
    platform::Worker scanner = startScanWorker(scanPort.sendPort());
    // The worker's first message is the port to send commands to.
    auto commandPort = scanPort.receive(10s);
    ASSERT_TRUE(commandPort && commandPort->is<SendPort>());
    commandPort->as<SendPort>().send(scanRequest({firstPath, secondPath}));
    Map result;
    // Each wait is bounded to 30 s. An exit notice or an ERROR status ends the test; COMPLETE
    // carries the result.
    while (auto message = scanPort.receive(30s)) {
        ASSERT_FALSE(isScanWorkerExitNotice(*message)) << "the scan ended without a result";
        const Map& m = message->as<Map>();
        ASSERT_NE(m.at("status"), Value("ERROR"));
        if (m.at("status") == Value("COMPLETE")) {
            result = m;
            break;
        }
    }
    scanner.kill();
    // All three notes, the trashed one included.
    ASSERT_EQ(result.at("notesTotal").as<std::int64_t>(), 3);
    // Only the archive holding notes is listed; the run still gets both archives.
    EXPECT_EQ(result.at("zipPaths").as<List>(), (List{Value(firstPath)}));

    // Run over every picked archive with what the scan found, as the Copy notes screen
    // does; trashed notes are left out.
    UploadDataBundle b = bundle({firstPath, secondPath});
    b.selectedTrashed = false;
    // Selects every label the scan found, so no note is left out by its labels.
    for (const auto& [label, numbers] : result.at("labels").as<Map>()) {
        b.selectedLabels[label] = true;
    }
    // Copies the scan's entry-to-archive map, which lets the run find the attachments in the
    // second archive.
    for (const auto& [entry, archivePath] : result.at("attachmentIndex").as<Map>()) {
        b.attachmentIndex[entry] = archivePath.as<std::string>();
    }
    UploadRunHarness h;
    h.start(b, stand.baseUrl());
    ASSERT_TRUE(h.runUntil(test::lineIs("Upload complete!")));
    h.runToEnd();

    ASSERT_EQ(stand.databases().size(), 1u);
    auto pages = stand.pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].title, "Shopping");
    EXPECT_EQ(pages[0].properties["Pinned"]["checkbox"], true);
    // The note's "YELLOW" becomes Notion's lower-case select colour.
    EXPECT_EQ(pages[0].properties["Color"]["select"]["color"], "yellow");
    // A list item becomes a to_do block.
    EXPECT_EQ(pages[0].children[0]["type"], "to_do");
    EXPECT_EQ(pages[1].title, "Trip");
    // The microsecond edit time is written as a UTC ISO-8601 time that keeps all six fractional
    // digits.
    EXPECT_EQ(pages[1].properties["Edited"]["date"]["start"], "2024-10-21T13:45:41.059120Z");
    EXPECT_EQ(pages[1].children.size(), 2u);

    auto uploads = stand.uploads();
    ASSERT_EQ(uploads.size(), 3u);
    struct Expected {
        std::string fileName;
        std::string contentType;
        std::string page;
        std::string block;
    };
    // Uploads follow the notes and their attachment order. The JPEG keeps the ".jpeg" name the
    // note gives, though the archive stores ".jpg", and the voice note is renamed to ".m4a".
    const Expected expected[] = {
        {"1711987162330.327806100.png", "image/png", pages[0].id, "image"},
        {"15b807dfd35.9d0e780fc8254993.jpeg", "image/jpeg", pages[1].id, "image"},
        {"1701cb1389c.916574fdea0a442b.m4a", "audio/mp4", pages[1].id, "audio"},
    };
    for (std::size_t i = 0; i < uploads.size(); ++i) {
        EXPECT_EQ(uploads[i].fileName, expected[i].fileName);
        EXPECT_EQ(uploads[i].contentType, expected[i].contentType);
        ASSERT_EQ(uploads[i].attachments.size(), 1u) << uploads[i].fileName;
        EXPECT_EQ(uploads[i].attachments[0].pageId, expected[i].page);
        EXPECT_EQ(uploads[i].attachments[0].blockType, expected[i].block);
    }
    // With squashing off, the PNG and JPEG arrive unchanged; the converted audio cannot be
    // compared this way.
    EXPECT_EQ(uploads[0].bytes, std::string(png.begin(), png.end()));
    EXPECT_EQ(uploads[1].bytes, std::string(jpeg.begin(), jpeg.end()));
    // Both archives count, and the trashed note is neither copied nor counted as skipped.
    EXPECT_EQ(h.lastCounters(), (Map{{"archivesCount", 2},
                                     {"notesCount", 2},
                                     {"skippedNotesCount", 0},
                                     {"attachmentsCount", 3},
                                     {"skippedAttachmentsCount", 0},
                                     {"skippedOverLimitAttachmentsCount", 0}}));
}

}  // namespace
}  // namespace quillbarge

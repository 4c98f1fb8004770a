/*
 * Tests AudioConverter with a scripted FFmpeg runner and a temporary folder. convertToM4a converts
 * once at 128 kbit/s, while convertToM4aUnderSize tries 128 first and then searches lower bitrates
 * for the largest output no bigger than kLimit. ScriptedFfmpeg parses each argument line the
 * converter builds and records the bitrate and the input it found on disk. It then writes an
 * output of the scripted size, returns a failing code, or throws. Each test checks the bitrates
 * tried, the log lines captured by LogCapture and the files left in the folder afterwards.
 */
#include "engine/helpers/audio_converter.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/helpers/errors.h"
#include "engine/helpers/limits.h"
#include "tests/support/log_capture.h"
#include "tests/support/zip_builder.h"

namespace quillbarge {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::LogLine;

constexpr auto kLimit = kUploadLimitBytes;
// No real size is negative, so sizeAt can report a failure through its ordinary return value.
constexpr int kFailed = -1;  // an output size that stands for a failed conversion

// Plays FFmpeg: reads the bitrate and the paths from the argument line, checks that the
// input is there, and writes an output of the size chosen for that bitrate; or replies
// with another code, or throws.
struct ScriptedFfmpeg {
    // The output size at a bitrate; kFailed for a conversion that fails with code 1.
    std::function<std::int64_t(int bitrate)> sizeAt;
    // Return code reported after a successful write; the tests use 255 as a code the converter
    // accepts and 254 as one it rejects.
    std::int64_t successCode = 0;
    // Zero never matches a parsed bitrate in these tests, so by default the runner never throws.
    int throwAtBitrate = 0;
    std::string failureLogs = "Invalid data found when processing input";

    // Every call appends to these three in call order, so tests compare whole sequences.
    std::vector<int> bitrates;
    std::vector<std::string> lines;
    std::vector<std::string> inputBytes;

    FfmpegRunnerFunction function() {
        return [this](const std::string& line) -> Map {
            // The only line shape accepted: a quoted input path, AAC at an integer bitrate in k,
            // no video, overwrite, and a quoted output path. Groups 1, 2 and 3 capture the input,
            // the bitrate and the output.
            static const std::regex shape(
                R"re(-i "([^"]+)" -c:a aac -b:a (\d+)k -vn -y "([^"]+)")re");
            lines.push_back(line);
            std::smatch match;
            if (!std::regex_match(line, match, shape)) {
                ADD_FAILURE() << "unexpected argument line: " << line;
                // A malformed line fails the test and also answers as a failed run, so the
                // converter's own failure handling still proceeds.
                return Map{{"returnCode", 1}, {"logs", "bad line"}};
            }
            const int bitrate = std::stoi(match[2]);
            bitrates.push_back(bitrate);
            // The input is read before any throw or failure, so inputBytes also records runs that
            // go wrong and tests can check that the full recording was written first.
            std::ifstream input(fs::path(match[1].str()), std::ios::binary);
            inputBytes.emplace_back(std::istreambuf_iterator<char>(input),
                                    std::istreambuf_iterator<char>());
            if (bitrate == throwAtBitrate) {
                throw AppException("runner down");
            }
            const std::int64_t size = sizeAt(bitrate);
            if (size == kFailed) {
                return Map{{"returnCode", 1}, {"logs", failureLogs}};
            }
            // Creating an empty file and resizing it gives an output of exactly the scripted size
            // without writing its bytes. Size 0 leaves an empty file that the converter must treat
            // as a failure.
            std::ofstream(fs::path(match[3].str()), std::ios::binary).close();
            fs::resize_file(fs::path(match[3].str()), static_cast<std::uintmax_t>(size));
            return Map{{"returnCode", successCode}, {"logs", ""}};
        };
    }
};

// Names only, not recursive; the tests use it to prove which temporary files remain.
std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::vector<LogLine> withoutDebug(const std::vector<LogLine>& lines) {
    std::vector<LogLine> kept;
    for (const auto& line : lines) {
        if (line.level != MessageStatus::debug) {
            kept.push_back(line);
        }
    }
    return kept;
}

// The "Trying bitrate" lines' bitrates and texts.
std::vector<std::string> tryingLines(const std::vector<LogLine>& lines) {
    std::vector<std::string> found;
    for (const auto& line : lines) {
        if (line.text.starts_with("Trying bitrate ")) {
            // Each try line must be at debug level, which is also why withoutDebug drops them from
            // the other expectations.
            EXPECT_EQ(line.level, MessageStatus::debug);
            found.push_back(line.text);
        }
    }
    return found;
}

// Arbitrary bytes; only their round trip into the input file matters.
const Bytes kRecording{'#', '!', 'A', 'M', 'R', '\n', 1, 2, 3};
const LogLine kAttempting{MessageStatus::verbose, "Attempting max quality (128 k) first..."};
const LogLine kTooLarge{MessageStatus::verbose,
                        "Max quality too large. Starting binary search for lower bitrates."};
const LogLine kNoFit{MessageStatus::error,
                     "Could not compress audio below 5242880 bytes even at lowest settings."};
const LogLine kFitsAt128{MessageStatus::verbose,
                         "Max quality fits within limit. Returning 128k version."};

LogLine complete(int bitrate) {
    return {MessageStatus::verbose,
            "Binary search complete. Optimal bitrate: " + std::to_string(bitrate) + "k"};
}

// After the 128 try, the expected sequences trace a halving search between 16 and 120. In "fits
// only at 16", 68 is too large, so 41, 28, 21, 18 and 16 follow; 16 fits and 17 does not, so 16 is
// kept. "everything below 128 fits" climbs 68, 94, 107, 114, 117, 119, 120. A failed run at 128
// skips the too-large line but the search still goes on. A failed run inside the search ends it
// with the best fit so far, or with no fit.
TEST(AudioConverter, SearchFindsTheHighestBitrateThatFits) {
    struct Case {
        const char* name;
        std::function<std::int64_t(int)> sizeAt;
        std::int64_t successCode;
        std::vector<int> bitrates;
        int result;                  // 0: nothing
        std::vector<LogLine> lines;  // without the debug lines
    };
    const Case cases[] = {
        {"fits at 128", [](int) { return 40000; }, 0, {128}, 128, {kAttempting, kFitsAt128}},
        {"exactly the limit at 128",
         [](int) { return kLimit; },
         0,
         {128},
         128,
         {kAttempting, kFitsAt128}},
        {"code 255 counts as success",
         [](int) { return 40000; },
         255,
         {128},
         128,
         {kAttempting, kFitsAt128}},
        {"fits only at 16",
         [](int k) { return k <= 16 ? kLimit : kLimit + 1; },
         0,
         {128, 68, 41, 28, 21, 18, 16, 17},
         16,
         {kAttempting, kTooLarge, complete(16)}},
        {"everything below 128 fits",
         [](int k) { return k < 128 ? 1000 * k : kLimit + 1; },
         0,
         {128, 68, 94, 107, 114, 117, 119, 120},
         120,
         {kAttempting, kTooLarge, complete(120)}},
        {"nothing fits",
         [](int) { return kLimit + 1; },
         0,
         {128, 68, 41, 28, 21, 18, 16},
         0,
         {kAttempting, kTooLarge, kNoFit}},
        {"fails at 128 and at 68",
         [](int) { return kFailed; },
         0,
         {128, 68},
         0,
         {kAttempting, kNoFit}},
        {"fails at 128, fits from 68 on",
         [](int k) { return k == 128 ? kFailed : 1000; },
         0,
         {128, 68, 94, 107, 114, 117, 119, 120},
         120,
         {kAttempting, complete(120)}},
        {"fails after a fitting try",
         [](int k) { return k == 128  ? kLimit + 1
                            : k == 68 ? 3000
                                      : kFailed; },
         0,
         {128, 68, 94},
         68,
         {kAttempting, kTooLarge, complete(68)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir tmp;
        LogCapture log;
        // Aggregate initialisation sets sizeAt and successCode only; throwAtBitrate stays 0.
        ScriptedFfmpeg ffmpeg{c.sizeAt, c.successCode};
        AudioConverter converter(log.function(), ffmpeg.function(), tmp.path());

        const auto result = converter.convertToM4aUnderSize(kRecording, "3gp");

        EXPECT_EQ(ffmpeg.bitrates, c.bitrates);
        EXPECT_EQ(withoutDebug(log.lines), c.lines);
        // Every run must have found the full recording in its input file.
        for (const auto& bytes : ffmpeg.inputBytes) {
            EXPECT_EQ(bytes, std::string(kRecording.begin(), kRecording.end()));
        }
        if (c.result == 0) {
            // With no result nothing may stay behind, neither the input nor any output.
            EXPECT_FALSE(result);
            EXPECT_TRUE(filesIn(tmp.path()).empty());
        } else {
            ASSERT_TRUE(result);
            const std::string name = result->filename().string();
            EXPECT_TRUE(std::regex_match(
                name, std::regex("output_\\w+_" + std::to_string(c.result) + "k\\.m4a")))
                << name;
            // Only the winning output remains; its name ends in the bitrate and its size is the
            // one scripted for that bitrate.
            EXPECT_EQ(filesIn(tmp.path()), std::set<std::string>{name});
            EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(*result)), c.sizeAt(c.result));
        }
    }
}

TEST(AudioConverter, SearchLogsEachTryWithItsSizeInKibibytes) {
    test::TempDir tmp;
    LogCapture log;
    // Every try logs size / 1024 to two places. 4000000 bytes gives 3906.25, and kLimit + 128
    // gives 5120.13 when kLimit is the 5242880 bytes named in kNoFit (5243008 / 1024 = 5120.125).
    // No try line for 128 is expected.
    ScriptedFfmpeg ffmpeg{[](int k) { return k <= 16 ? 4000000 : kLimit + 128; }};
    AudioConverter converter(log.function(), ffmpeg.function(), tmp.path());

    converter.convertToM4aUnderSize(kRecording, "3gp");

    EXPECT_EQ(tryingLines(log.lines),
              (std::vector<std::string>{
                  "Trying bitrate 68k: Size = 5120.13 KB", "Trying bitrate 41k: Size = 5120.13 KB",
                  "Trying bitrate 28k: Size = 5120.13 KB", "Trying bitrate 21k: Size = 5120.13 KB",
                  "Trying bitrate 18k: Size = 5120.13 KB", "Trying bitrate 16k: Size = 3906.25 KB",
                  "Trying bitrate 17k: Size = 5120.13 KB"}));
}

// The throw at 94 comes after 68 has already fitted. The search reports no result and logs the
// exception, but the 68 output written before stays in the folder while the input is removed.
TEST(AudioConverter, RunnerFailureInTheSearchKeepsWrittenOutputs) {
    test::TempDir tmp;
    LogCapture log;
    ScriptedFfmpeg ffmpeg{[](int k) { return k == 128 ? kLimit + 1 : 1000; }};
    ffmpeg.throwAtBitrate = 94;
    AudioConverter converter(log.function(), ffmpeg.function(), tmp.path());

    EXPECT_FALSE(converter.convertToM4aUnderSize(kRecording, "3gp"));

    EXPECT_EQ(ffmpeg.bitrates, (std::vector<int>{128, 68, 94}));
    EXPECT_EQ(withoutDebug(log.lines),
              (std::vector<LogLine>{kAttempting,
                                    kTooLarge,
                                    {MessageStatus::error,
                                     "Exception during binary search: Exception: runner down"}}));
    // The input is gone; the fitting 68 kbit/s output stays where it was written.
    const auto left = filesIn(tmp.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(std::regex_match(*left.begin(), std::regex(R"(output_\w+_68k\.m4a)")));
}

// A shared token in the two paths ties an input to its output. The input is deleted after success,
// so only the output file remains.
TEST(AudioConverter, ConvertsOnceAt128WithTheArgumentLineAndTempFiles) {
    test::TempDir tmp;
    LogCapture log;
    ScriptedFfmpeg ffmpeg{[](int) { return 5000; }};
    AudioConverter converter(log.function(), ffmpeg.function(), tmp.path());

    const auto result = converter.convertToM4a(kRecording, "3gp");

    ASSERT_TRUE(result);
    const std::string dir = tmp.path().string();
    const std::regex line("-i \"" + dir + "/input_(\\w+)\\.3gp\" -c:a aac -b:a 128k -vn -y \"" +
                          dir + "/output_(\\w+)\\.m4a\"");
    ASSERT_EQ(ffmpeg.lines.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(ffmpeg.lines[0], match, line)) << ffmpeg.lines[0];
    // Input and output carry the same generated part of the name.
    EXPECT_EQ(match[1], match[2]);
    const std::string output = dir + "/output_" + match[1].str() + ".m4a";
    EXPECT_EQ(result->string(), output);
    EXPECT_EQ(log.lines,
              (std::vector<LogLine>{{MessageStatus::debug, "Running FFmpeg: " + ffmpeg.lines[0]},
                                    {MessageStatus::info, "Conversion successful: " + output}}));
    EXPECT_EQ(filesIn(tmp.path()), std::set<std::string>{"output_" + match[1].str() + ".m4a"});
}

TEST(AudioConverter, ConvertToM4aFailuresYieldNothingAndDeleteTheInput) {
    struct Case {
        const char* name;
        std::int64_t size;
        std::int64_t successCode;
        int throwAt;
        std::vector<LogLine> lines;  // after the "Running FFmpeg" line
    };
    // Code 1 logs the runner's logs at debug level. An unaccepted code 254 with empty logs gives
    // an empty error text, and a throw logs the exception's text at error level.
    const Case cases[] = {
        {"code 1",
         kFailed,
         0,
         0,
         {{MessageStatus::debug, "FFmpeg Error: Invalid data found when processing input"}}},
        {"code 254", 100, 254, 0, {{MessageStatus::debug, "FFmpeg Error: "}}},
        {"runner throws",
         100,
         0,
         128,
         {{MessageStatus::error, "Audio conversion Exception: Exception: runner down"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir tmp;
        LogCapture log;
        // c is captured by reference and outlives the converter within one iteration.
        ScriptedFfmpeg ffmpeg{[&](int) { return c.size; }, c.successCode, c.throwAt};
        AudioConverter converter(log.function(), ffmpeg.function(), tmp.path());

        EXPECT_FALSE(converter.convertToM4a(kRecording, "3gp"));

        ASSERT_EQ(ffmpeg.lines.size(), 1u);
        std::vector<LogLine> expected{{MessageStatus::debug, "Running FFmpeg: " + ffmpeg.lines[0]}};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(log.lines, expected);
        // Neither the input nor what the failed conversion left stays behind.
        EXPECT_TRUE(filesIn(tmp.path()).empty());
    }
}

// A success code with an empty output counts as a failure. convertToM4a logs no error line for it,
// while the search ends with the no-fit error. A failed run whose logs say the device is full
// becomes an exception naming the folder, logged by whichever method ran.
TEST(AudioConverter, SuccessWithoutOutputAndAFullDiskAreFailedConversions) {
    struct Case {
        const char* name;
        std::int64_t size;
        std::string logs;
        bool squash;
        std::string errorLine;  // the one error line; {dir} stands for the folder
    };
    const std::string noSpace = "Error writing trailer: No space left on device";
    const Case cases[] = {
        {"empty output", 0, "", false, ""},
        {"empty output, squash", 0, "", true,
         "Could not compress audio below 5242880 bytes even at lowest settings."},
        {"full disk", kFailed, noSpace, false,
         "Audio conversion Exception: No space left on the disk of {dir}"},
        {"full disk, squash", kFailed, noSpace, true,
         "Exception during binary search: No space left on the disk of {dir}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir tmp;
        LogCapture log;
        ScriptedFfmpeg ffmpeg{[&](int) { return c.size; }};
        ffmpeg.failureLogs = c.logs;
        AudioConverter converter(log.function(), ffmpeg.function(), tmp.path());

        EXPECT_FALSE(c.squash ? converter.convertToM4aUnderSize(kRecording, "3gp")
                              : converter.convertToM4a(kRecording, "3gp"));

        std::vector<std::string> errors;
        for (const LogLine& line : log.lines) {
            if (line.level == MessageStatus::error) {
                errors.push_back(line.text);
            }
        }
        std::string expected = c.errorLine;
        if (auto at = expected.find("{dir}"); at != std::string::npos) {
            // 5 is the length of "{dir}".
            expected.replace(at, 5, tmp.path().string());
        }
        EXPECT_EQ(errors, expected.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{expected});
        EXPECT_TRUE(filesIn(tmp.path()).empty());
    }
}

// A reply without returnCode is treated as a failed run, and its logs are reported.
TEST(AudioConverter, ReplyWithoutAReturnCodeIsAFailure) {
    test::TempDir tmp;
    LogCapture log;
    AudioConverter converter(
        log.function(),
        [](const std::string&) {
            return Map{{"logs", "no code"}};
        },
        tmp.path());

    EXPECT_FALSE(converter.convertToM4a(kRecording, "3gp"));
    EXPECT_EQ(log.lines.back(), (LogLine{MessageStatus::debug, "FFmpeg Error: no code"}));
    EXPECT_TRUE(filesIn(tmp.path()).empty());
}

// Only ASCII letters and digits of the extension go into the input file name, which keeps quotes,
// spaces and path separators out of the argument line. An extension with nothing left becomes bin.
// Non-ASCII bytes are dropped as well, so the last case keeps only g.
TEST(AudioConverter, ExtensionKeepsOnlyLettersAndDigits) {
    struct Case {
        std::string extension;
        std::string kept;
    };
    const Case cases[] = {
        {"3gp", "3gp"},  {"M4A", "M4A"},      {"3gp\" -f null \"x", "3gpfnullx"},
        {"3 gp", "3gp"}, {"a/../../b", "ab"}, {"", "bin"},
        {"\"\"", "bin"}, {"g\xc3\xa9", "g"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        test::TempDir tmp;
        LogCapture log;
        ScriptedFfmpeg ffmpeg{[](int) { return 100; }};
        AudioConverter converter(log.function(), ffmpeg.function(), tmp.path());

        ASSERT_TRUE(converter.convertToM4a(kRecording, c.extension));

        ASSERT_EQ(ffmpeg.lines.size(), 1u);
        EXPECT_TRUE(std::regex_match(
            ffmpeg.lines[0],
            std::regex("-i \"[^\"]+/input_\\w+\\." + c.kept +
                       "\" -c:a aac -b:a 128k -vn -y \"[^\"]+/output_\\w+\\.m4a\"")))
            << ffmpeg.lines[0];
    }
}

// The folder does not exist, so writing the input fails before any run. Both methods throw
// std::runtime_error, the runner is never called and nothing is logged.
TEST(AudioConverter, InputThatCannotBeWrittenIsThrownToTheCaller) {
    test::TempDir tmp;
    LogCapture log;
    int runs = 0;
    AudioConverter converter(
        log.function(),
        [&](const std::string&) {
            ++runs;
            return Map{{"returnCode", 0}, {"logs", ""}};
        },
        tmp.path() / "missing");

    EXPECT_THROW(converter.convertToM4a(kRecording, "3gp"), std::runtime_error);
    EXPECT_THROW(converter.convertToM4aUnderSize(kRecording, "3gp"), std::runtime_error);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace quillbarge

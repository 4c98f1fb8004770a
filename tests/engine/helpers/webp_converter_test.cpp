/*
 * Drives WebpConverter::shrinkWebpToMaxBytes with scripted encoders to check its search for the
 * highest WebP quality whose output fits kLimit. Each converter is built from a log function and
 * an encoder. The tests record the qualities tried, the bytes returned and every log line. They
 * cover input already within the limit, the order of tries, the logged sizes, failures that abort
 * the search, and a kill of the worker partway through.
 */
#include "engine/helpers/webp_converter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/helpers/errors.h"
#include "engine/helpers/limits.h"
#include "tests/support/killed_squash.h"
#include "tests/support/log_capture.h"

namespace quillbarge {
namespace {

using test::LogCapture;
using test::LogLine;

// The expected texts fit a limit of 5 × 1,048,576 bytes: kLimit + 1 bytes print as
// 5.000000953674316 MB, and the limit itself as 5.0 MB.
constexpr auto kLimit = kUploadLimitBytes;
const LogLine kStarting{MessageStatus::verbose,
                        "Starting binary search for optimal WebP quality..."};

// An encoder whose output size is chosen per quality; every byte of an output is its
// quality, so the result shows which try it came from.
struct ScriptedEncoder {
    // Output size in bytes for each quality; it decides which tries fit the limit.
    std::function<std::int64_t(int quality)> sizeAt;
    // Every quality the converter asked for, in call order.
    std::vector<int> qualities;
    // The input of the latest call, so the last try can be shown to encode the original bytes
    // rather than an earlier output.
    Bytes lastInput;

    // The returned encoder captures this, so the ScriptedEncoder must outlive any converter that
    // holds it.
    WebpEncoder function() {
        return [this](const Bytes& bytes, int quality) -> std::optional<Bytes> {
            qualities.push_back(quality);
            lastInput = bytes;
            return Bytes(static_cast<std::size_t>(sizeAt(quality)),
                         static_cast<std::uint8_t>(quality));
        };
    }
};

// The size text is passed exactly as the converter should print it, with no rounding.
LogLine tryingLine(int quality, const char* mebibytes) {
    return {MessageStatus::debug,
            "Trying WebP quality " + std::to_string(quality) + ": Size = " + mebibytes + " MB"};
}

TEST(WebpConverter, InputWithinTheLimitComesBackWithoutEncoding) {
    LogCapture log;
    ScriptedEncoder encoder{[](int) { return 1; }};
    WebpConverter converter(log.function(), encoder.function());
    // Exactly kLimit bytes counts as within the limit, so there is no encoding and only one
    // verbose line is logged.
    const Bytes input(static_cast<std::size_t>(kLimit), 7);

    EXPECT_EQ(converter.shrinkWebpToMaxBytes(input), input);
    EXPECT_TRUE(encoder.qualities.empty());
    EXPECT_EQ(log.lines, (std::vector<LogLine>{
                             {MessageStatus::verbose, "Original WebP is already within 5.0 MB."}}));
}

TEST(WebpConverter, SearchesTheHighestQualityThatFits) {
    struct Case {
        const char* name;
        std::function<std::int64_t(int)> sizeAt;
        std::vector<int> tries;
        int resultQuality;
    };
    // In "up to 52", q × 100,000 bytes fits the 5,242,880-byte limit only up to 52. So 50 fits,
    // 75, 62, 56 and 53 do not, and 51 and 52 fit. In "all but 100" the last try fails, yet the
    // result is quality 99's output: the converter keeps the best output that fit, not the last
    // one.
    const Case cases[] = {
        {"everything fits", [](int q) { return 1000 + q; }, {50, 75, 88, 94, 97, 99, 100}, 100},
        {"up to 52", [](int q) { return q * 100000; }, {50, 75, 62, 56, 53, 51, 52}, 52},
        {"only 0", [](int q) { return q == 0 ? kLimit : kLimit + 1; }, {50, 24, 11, 5, 2, 1, 0}, 0},
        {"all but 100",
         [](int q) { return q <= 99 ? 1000 : kLimit + 1; },
         {50, 75, 88, 94, 97, 99, 100},
         99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ScriptedEncoder encoder{c.sizeAt};
        WebpConverter converter(log.function(), encoder.function());
        const Bytes input(static_cast<std::size_t>(kLimit) + 1, 1);

        // Every output byte equals its quality, so matching the result to resultQuality's bytes
        // shows the result is that try's output and not a fresh encoding.
        const Bytes result = converter.shrinkWebpToMaxBytes(input);

        EXPECT_EQ(encoder.qualities, c.tries);
        EXPECT_EQ(encoder.lastInput, input);
        EXPECT_EQ(result, Bytes(static_cast<std::size_t>(c.sizeAt(c.resultQuality)),
                                static_cast<std::uint8_t>(c.resultQuality)));
        // One starting line, one line per try, and the closing line.
        ASSERT_EQ(log.lines.size(), c.tries.size() + 2);
        EXPECT_EQ(log.lines.front(), kStarting);
        EXPECT_EQ(log.lines.back().level, MessageStatus::verbose);
        EXPECT_TRUE(log.lines.back().text.starts_with(
            "Binary search complete. Optimal quality: " + std::to_string(c.resultQuality) +
            ", Final size: "))
            << log.lines.back();
    }
}

TEST(WebpConverter, LogsEveryTryWithItsSizeInMebibytes) {
    LogCapture log;
    ScriptedEncoder encoder{[](int q) { return q * 100000; }};
    WebpConverter converter(log.function(), encoder.function());

    converter.shrinkWebpToMaxBytes(Bytes(static_cast<std::size_t>(kLimit) + 1));

    // Each size is the byte count divided by 1,048,576, printed at full precision: 50 × 100,000
    // bytes gives 4.76837158203125.
    EXPECT_EQ(log.lines,
              (std::vector<LogLine>{
                  kStarting,
                  tryingLine(50, "4.76837158203125"),
                  tryingLine(75, "7.152557373046875"),
                  tryingLine(62, "5.91278076171875"),
                  tryingLine(56, "5.340576171875"),
                  tryingLine(53, "5.054473876953125"),
                  tryingLine(51, "4.863739013671875"),
                  tryingLine(52, "4.9591064453125"),
                  {MessageStatus::verbose,
                   "Binary search complete. Optimal quality: 52, Final size: 4.9591064453125 MB"},
              }));
}

// The search's failures: what is logged, what is thrown, and which qualities were tried.
TEST(WebpConverter, FailuresEndTheSearchWithTheirText) {
    const std::string failedAt50 = "Failed to compress with quality 50. Aborting binary search.";
    const std::string noFit = "Could not shrink WebP image below 5.0 MB.";
    struct Case {
        const char* name;
        WebpEncoder encoder;
        std::vector<LogLine> lines;  // after the starting line
        std::string thrown;
    };
    // All three encoders capture this by reference. It is cleared before each case so that each
    // case's tries are counted alone.
    std::vector<int> tries;
    const Case cases[] = {
        {"encoder yields nothing",
         [&](const Bytes&, int q) -> std::optional<Bytes> {
             tries.push_back(q);
             return std::nullopt;
         },
         {{MessageStatus::error, failedAt50}},
         failedAt50},
        {"encoder throws",
         [&](const Bytes&, int q) -> std::optional<Bytes> {
             // The exception's what() text, with its "Exception: " prefix, is logged in an error
             // line before the same abort line as an empty result.
             tries.push_back(q);
             throw AppException("encoder gone");
         },
         {{MessageStatus::error, "Error encoding WebP with quality 50: Exception: encoder gone"},
          {MessageStatus::error, failedAt50}},
         failedAt50},
        {"nothing fits",
         [&](const Bytes&, int q) -> std::optional<Bytes> {
             tries.push_back(q);
             return Bytes(static_cast<std::size_t>(kLimit) + 1);
         },
         {tryingLine(50, "5.000000953674316"),
          tryingLine(24, "5.000000953674316"),
          tryingLine(11, "5.000000953674316"),
          tryingLine(5, "5.000000953674316"),
          tryingLine(2, "5.000000953674316"),
          tryingLine(1, "5.000000953674316"),
          tryingLine(0, "5.000000953674316"),
          {MessageStatus::error, noFit}},
         noFit},
    };
    // Both encoder failures end the search after the first try at 50; only "nothing fits" runs
    // down to quality 0.
    const std::vector<int> expectedTries[] = {{50}, {50}, {50, 24, 11, 5, 2, 1, 0}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        tries.clear();
        LogCapture log;
        WebpConverter converter(log.function(), c.encoder);
        try {
            converter.shrinkWebpToMaxBytes(Bytes(static_cast<std::size_t>(kLimit) + 1));
            ADD_FAILURE() << "no exception";
        } catch (const AppException& e) {
            // The message is the logged text alone; what() adds the "Exception: " prefix.
            EXPECT_EQ(e.message(), c.thrown);
            EXPECT_EQ(std::string(e.what()), "Exception: " + c.thrown);
        }
        std::vector<LogLine> expected{kStarting};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(log.lines, expected);
        EXPECT_EQ(tries, expectedTries[i]);
    }
}

// A kill ends the search at its next step, without a line of failure: before the first
// encoding when it comes with the first line, after the first try when it comes with that
// try's line, and right after an encoding that the kill cut short (the user-interface
// thread's encoding then gives nothing). Unkilled, the search makes seven tries.
TEST(WebpConverter, AKilledWorkerEndsTheSearchAtItsNextStep) {
    struct Row {
        const char* killAt;
        bool encodingCutShort;
        std::vector<int> encoded;
        std::size_t lines;
    };
    // Killed with the first line: nothing is encoded. Killed with the try's line: starting,
    // encoding and trying lines make 3. Cut short: only the starting and encoding lines, without
    // the error line that an empty result otherwise logs.
    const Row rows[] = {
        {"Starting binary search", false, {}, 1},
        {"Trying WebP quality 50", false, {50}, 3},
        {"Encoding at 50", true, {50}, 2},
    };
    const Bytes input(static_cast<std::size_t>(kLimit) + 1, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.killAt);
        // Captured by value into the lambda, so the record stays valid as long as squashKilledAt
        // keeps the lambda, and the test can still read it afterwards.
        auto encoded = std::make_shared<std::vector<int>>();
        const test::KilledSquash squash =
            test::squashKilledAt(row.killAt, [&row, encoded, input](const LogFunction& log) {
                const WebpEncoder encoder = [&](const Bytes&, int q) -> std::optional<Bytes> {
                    encoded->push_back(q);
                    log("Encoding at " + std::to_string(q), MessageStatus::debug);
                    if (row.encodingCutShort) {
                        return std::nullopt;
                    }
                    // Sizes as in "up to 52", so without a kill, quality 50 would fit and the
                    // search would go on upward.
                    return Bytes(static_cast<std::size_t>(q) * 100000, 1);
                };
                return WebpConverter(log, encoder).shrinkWebpToMaxBytes(input);
            });
        EXPECT_TRUE(squash.stopped) << squash.otherEnd;
        EXPECT_EQ(*encoded, row.encoded);
        EXPECT_EQ(squash.lines.size(), row.lines) << ::testing::PrintToString(squash.lines);
    }
}

}  // namespace
}  // namespace quillbarge

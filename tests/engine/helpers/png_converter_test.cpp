/*
 * Tests PngConverter, which shrinks a PNG under a byte limit by scaling both sides.
 * shrinkPngToMaxBytes returns input within the limit untouched; otherwise it binary-searches the
 * scale factor from 0.5, halving the step each time for 14 tries. It keeps the largest factor
 * whose output fits and throws AppException when none does. Each try logs a "Trying scale factor"
 * line, which the helpers parse back into factors and sizes so the tests can check the search
 * path. compressPngBytes does one resize and encode, rounding sides half away from zero and
 * yielding empty bytes when a side reaches 0.
 */
#include "engine/helpers/png_converter.h"

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "engine/helpers/errors.h"
#include "engine/helpers/limits.h"
#include "platform/image_codec.h"
#include "tests/support/killed_squash.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_images.h"

namespace quillbarge {
namespace {

using test::LogCapture;
using test::LogLine;

// The converter's default limit, which the log messages print as 5.0 MB.
constexpr auto kLimit = kUploadLimitBytes;
const LogLine kStarting{MessageStatus::debug,
                        "Starting binary search for optimal PNG scale factor..."};

// A converter built with a chosen limit, so that failing or tight cases need only small pictures.
class SmallLimitPngConverter : public PngConverter {
  public:
    SmallLimitPngConverter(LogFunction log, std::int64_t limit)
        : PngConverter(std::move(log), limit) {}
};

// One try as logged, both parts kept as text so the exact number formatting is checked too.
struct Try {
    std::string factor;
    std::string mebibytes;
    bool operator==(const Try&) const = default;
};

// Lets gtest print a Try when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Try& t) {
    return out << t.factor << ":" << t.mebibytes;
}

// The "Trying scale factor" lines, in order.
std::vector<Try> tries(const std::vector<LogLine>& lines) {
    static const std::regex trying(R"(Trying scale factor (\S+): Size = (\S+) MB)");
    std::vector<Try> found;
    for (const auto& line : lines) {
        std::smatch match;
        if (std::regex_match(line.text, match, trying)) {
            // Every try line must be logged at debug level.
            EXPECT_EQ(line.level, MessageStatus::debug);
            found.push_back({match[1], match[2]});
        }
    }
    return found;
}

std::vector<std::string> factors(const std::vector<Try>& tried) {
    std::vector<std::string> out;
    for (const auto& t : tried) {
        out.push_back(t.factor);
    }
    return out;
}

QSize decodedSize(const Bytes& bytes) {
    return platform::decodeImage(bytes).size();
}

TEST(PngConverter, InputWithinTheLimitComesBackWithoutDecoding) {
    LogCapture log;
    PngConverter converter(log.function());
    // Exactly at the limit, the bytes, which are no image at all, come back unchanged: the limit
    // is inclusive and nothing is decoded.
    const Bytes input(static_cast<std::size_t>(kLimit), 'x');

    EXPECT_EQ(converter.shrinkPngToMaxBytes(input), input);
    EXPECT_EQ(
        log.lines,
        (std::vector<LogLine>{{MessageStatus::verbose, "Original PNG is already within 5.0 MB."}}));
}

TEST(PngConverter, NeverTriesTheFullSizeEvenWhenEverythingFits) {
    // Stored without compression the picture is over the limit; compressed it fits at any
    // size, so every try fits and the factor climbs towards 1.
    const Bytes input = test::encodedPicture(test::gradientPicture(1400, 1400), "PNG", 100);
    ASSERT_GT(static_cast<std::int64_t>(input.size()), kLimit);
    LogCapture log;
    PngConverter converter(log.function());

    const Bytes result = converter.shrinkPngToMaxBytes(input);

    const std::vector<Try> tried = tries(log.lines);
    // Every try fits, so each step moves up: the factors are 1 - 2^-k for k from 1 to 14, ending
    // at 0.99993896484375 and never reaching 1.
    EXPECT_EQ(factors(tried),
              (std::vector<std::string>{"0.5", "0.75", "0.875", "0.9375", "0.96875", "0.984375",
                                        "0.9921875", "0.99609375", "0.998046875", "0.9990234375",
                                        "0.99951171875", "0.999755859375", "0.9998779296875",
                                        "0.99993896484375"}));
    // The start line, 14 tries and the completion line.
    ASSERT_EQ(log.lines.size(), 16u);
    EXPECT_EQ(log.lines.front(), kStarting);
    EXPECT_EQ(log.lines.back(),
              (LogLine{MessageStatus::debug,
                       "Binary search complete. Optimal scale factor: 0.99993896484375, Final "
                       "size: " +
                           tried.back().mebibytes + " MB"}));
    EXPECT_EQ(result, converter.compressPngBytes(input, 0.99993896484375).value());
    EXPECT_EQ(decodedSize(result), QSize(1400, 1400));  // 1400 x (1 - 2^-14) rounds to 1400
}

TEST(PngConverter, KeepsTheLargestFactorThatFits) {
    // Noise of 100 x 100 pixels is about 30 KB as PNG; at 10 KB about 0.58 of each side fits.
    const Bytes input = test::encodedPicture(test::byteNoisePicture(100, 100), "PNG");
    LogCapture log;
    SmallLimitPngConverter converter(log.function(), 10 * 1024);

    const Bytes result = converter.shrinkPngToMaxBytes(input);

    const std::regex complete(
        R"(Binary search complete\. Optimal scale factor: (\S+), Final size: \S+ MB)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(log.lines.back().text, match, complete)) << log.lines.back();
    const double best = std::stod(match[1]);
    // The search always makes 14 tries, whether or not they fit.
    EXPECT_EQ(tries(log.lines).size(), 14u);
    EXPECT_EQ(result, converter.compressPngBytes(input, best).value());
    EXPECT_LE(result.size(), 10u * 1024);
    // The next factor up that the search could have reached is too large.
    EXPECT_GT(converter.compressPngBytes(input, best + 1.0 / 16384)->size(), 10u * 1024);
}

TEST(PngConverter, ThrowsWhenEvenTheSmallestFactorIsTooLarge) {
    // 8192 pixels a side is the least for which 2^-14 still leaves one pixel; one bit per
    // pixel keeps it cheap. Every PNG, even of 1 x 1 pixel, is over 64 bytes.
    QImage picture(8192, 8192, QImage::Format_Mono);
    picture.fill(1);
    const Bytes input = test::encodedPicture(picture, "PNG");
    LogCapture log;
    SmallLimitPngConverter converter(log.function(), 64);
    // The limit of 64 bytes is 64 / 1048576 MiB, which formatDouble prints as 0.00006103515625. At
    // the last factor, 2^-14, each side is 8192 x 2^-14 = 0.5, which rounds up to one pixel.
    const std::string noFit = "Could not shrink image below 0.00006103515625 MB.";

    try {
        converter.shrinkPngToMaxBytes(input);
        ADD_FAILURE() << "no exception";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), noFit);
    }
    // No try fits, so the factor halves each time down to 2^-14.
    EXPECT_EQ(factors(tries(log.lines)),
              (std::vector<std::string>{"0.5", "0.25", "0.125", "0.0625", "0.03125", "0.015625",
                                        "0.0078125", "0.00390625", "0.001953125", "0.0009765625",
                                        "0.00048828125", "0.000244140625", "0.0001220703125",
                                        "0.00006103515625"}));
    ASSERT_EQ(log.lines.size(), 16u);
    EXPECT_EQ(log.lines.front(), kStarting);
    EXPECT_EQ(log.lines.back(), (LogLine{MessageStatus::error, noFit}));
}

TEST(PngConverter, PictureOnePixelHighEndsWithAnEmptyResult) {
    // At 0.5 the row is 10000 pixels of noise, too large; below 0.5 its height rounds to 0
    // and the empty output fits.
    const Bytes input = test::encodedPicture(test::byteNoisePicture(20000, 1), "PNG");
    LogCapture log;
    SmallLimitPngConverter converter(log.function(), 16 * 1024);

    // At 0.5 the height of 0.5 rounds up to 1 and the 10000-pixel row is too large. Any factor
    // below it rounds the height to 0, giving empty bytes that fit, so the search climbs towards
    // 0.5 without reaching it.
    const Bytes result = converter.shrinkPngToMaxBytes(input);

    EXPECT_TRUE(result.empty());
    const std::vector<Try> tried = tries(log.lines);
    ASSERT_EQ(tried.size(), 14u);
    EXPECT_EQ(tried[0].factor, "0.5");
    EXPECT_NE(tried[0].mebibytes, "0.0");
    const std::vector<std::string> below{
        "0.25",           "0.375",           "0.4375",          "0.46875",      "0.484375",
        "0.4921875",      "0.49609375",      "0.498046875",     "0.4990234375", "0.49951171875",
        "0.499755859375", "0.4998779296875", "0.49993896484375"};
    for (std::size_t i = 0; i < below.size(); ++i) {
        EXPECT_EQ(tried[i + 1], (Try{below[i], "0.0"}));
    }
    EXPECT_EQ(log.lines.back(),
              (LogLine{MessageStatus::debug,
                       "Binary search complete. Optimal scale factor: 0.49993896484375, Final "
                       "size: 0.0 MB"}));
}

// A kill ends the search at its next step, without a line of failure: before the decoding
// when it comes with the first line, after the first resize and encoding when it comes with
// that try's line. Unkilled, this search makes 14 tries.
TEST(PngConverter, AKilledWorkerEndsTheSearchAtItsNextStep) {
    const Bytes input = test::encodedPicture(test::byteNoisePicture(100, 100), "PNG");
    struct Row {
        const char* killAt;
        std::vector<std::string> factors;
    };
    const Row rows[] = {
        {"Starting binary search", {}},
        {"Trying scale factor 0.5", {"0.5"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.killAt);
        const test::KilledSquash squash =
            test::squashKilledAt(row.killAt, [input](const LogFunction& log) {
                return SmallLimitPngConverter(log, 10 * 1024).shrinkPngToMaxBytes(input);
            });
        EXPECT_TRUE(squash.stopped) << squash.otherEnd;
        EXPECT_EQ(factors(tries(squash.lines)), row.factors);
        // The start line plus any try lines, with no failure or completion line after them.
        EXPECT_EQ(squash.lines.size(), row.factors.size() + 1);
    }
}

TEST(PngConverter, BytesThatAreNoImageFailTheFirstTry) {
    LogCapture log;
    PngConverter converter(log.function());
    const std::string failed = "Failed to compress with scale factor 0.5. Aborting binary search.";

    try {
        // One byte over the limit forces a search, and decoding fails on the first try, so no
        // other factor is tried.
        converter.shrinkPngToMaxBytes(Bytes(static_cast<std::size_t>(kLimit) + 1, 'x'));
        ADD_FAILURE() << "no exception";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), failed);
    }
    EXPECT_EQ(log.lines, (std::vector<LogLine>{kStarting,
                                               {MessageStatus::error,
                                                "Error: Could not decode image bytes with QImage."},
                                               {MessageStatus::error, failed}}));
}

TEST(PngConverter, SidesRoundHalvesAwayFromZero) {
    struct Case {
        int width, height;
        double factor;
        QSize expected;  // empty: an empty buffer
    };
    // 3 x 5 at 0.5 gives 1.5 and 2.5, rounded to 2 and 3; 10 x 1 at 0.25 has a height of 0.25,
    // which rounds to 0 and empties the result.
    const Case cases[] = {
        {3, 5, 0.5, QSize(2, 3)}, {10, 4, 0.25, QSize(3, 1)}, {10, 1, 0.25, QSize()},
        {1, 10, 0.49, QSize()},   {7, 7, 1.0, QSize(7, 7)},
    };
    LogCapture log;
    PngConverter converter(log.function());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto out = converter.compressPngBytes(
            test::encodedPicture(test::gradientPicture(c.width, c.height), "BMP"), c.factor);
        ASSERT_TRUE(out);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(out->empty());
        } else {
            const QImage decoded = platform::decodeImage(*out);
            EXPECT_EQ(decoded.size(), c.expected);
            // Bytes 1 to 3 of a PNG signature spell "PNG", which shows the BMP input was
            // re-encoded.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out->data()) + 1, 3), "PNG");
        }
    }
    // compressPngBytes logs nothing when it succeeds.
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace quillbarge

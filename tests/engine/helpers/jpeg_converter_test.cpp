#include "engine/helpers/jpeg_converter.h"

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QByteArray>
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

constexpr auto kLimit = kUploadLimitBytes;
const LogLine kStarting{MessageStatus::verbose,
                        "Starting binary search for optimal JPEG quality..."};
const LogLine kDecodeError{MessageStatus::error,
                           "Error: Could not decode image bytes with QImage."};

// A converter held to a small limit, so that nothing fitting needs no giant picture.
class SmallLimitJpegConverter : public JpegConverter {
  public:
    SmallLimitJpegConverter(LogFunction log, std::int64_t limit)
        : JpegConverter(std::move(log), limit) {}
};

// The qualities named by the "Trying quality" lines, in order.
std::vector<int> triedQualities(const std::vector<LogLine>& lines) {
    static const std::regex trying(R"(Trying quality (\d+): Size = \S+ MB)");
    std::vector<int> qualities;
    for (const auto& line : lines) {
        std::smatch match;
        if (std::regex_match(line.text, match, trying)) {
            EXPECT_EQ(line.level, MessageStatus::debug);
            qualities.push_back(std::stoi(match[1]));
        }
    }
    return qualities;
}

// The JPEG with an Exif segment saying that it is to be shown turned 90 degrees clockwise,
// as cameras that hold the phone upright write it.
Bytes withOrientationMark(const Bytes& jpeg) {
    const Bytes exif{
        0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0, 0,  // APP1, length 34
        'M',  'M',  0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,        // TIFF header, first IFD at 8
        0x00, 0x01,                                            // one entry
        0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01,        // Orientation, SHORT, 1 value
        0x00, 0x06, 0x00, 0x00,                                // 6: turn 90 degrees clockwise
        0x00, 0x00, 0x00, 0x00,                                // no further IFD
    };
    Bytes marked(jpeg.begin(), jpeg.begin() + 2);  // SOI
    marked.insert(marked.end(), exif.begin(), exif.end());
    marked.insert(marked.end(), jpeg.begin() + 2, jpeg.end());
    return marked;
}

TEST(JpegConverter, InputWithinTheLimitComesBackWithoutDecoding) {
    LogCapture log;
    JpegConverter converter(log.function());
    const Bytes input(static_cast<std::size_t>(kLimit), 'x');  // no image: decoding would fail

    EXPECT_EQ(converter.shrinkJpegToMaxBytes(input), input);
    EXPECT_EQ(log.lines, (std::vector<LogLine>{{MessageStatus::verbose,
                                                "Original image is already within 5.0 MB."}}));
}

TEST(JpegConverter, ReencodesAtQuality100WhenEveryQualityFits) {
    // A smooth picture stored as BMP: over the limit, though its JPEG is small at any quality.
    const Bytes input = test::encodedPicture(test::gradientPicture(1400, 1300), "BMP");
    ASSERT_GT(static_cast<std::int64_t>(input.size()), kLimit);
    LogCapture log;
    JpegConverter converter(log.function());

    const Bytes result = converter.shrinkJpegToMaxBytes(input);

    EXPECT_EQ(triedQualities(log.lines), (std::vector<int>{50, 75, 88, 94, 97, 99, 100}));
    EXPECT_EQ(result, converter.compressJpegBytes(input, 100).value());
    EXPECT_EQ(log.lines.front(), kStarting);
    EXPECT_EQ(log.lines.back().level, MessageStatus::verbose);
    EXPECT_TRUE(log.lines.back().text.starts_with(
        "Binary search complete. Optimal quality: 100, Final size: "))
        << log.lines.back();
    const QImage decoded = platform::decodeImage(result);
    EXPECT_EQ(decoded.size(), QSize(1400, 1300));
}

TEST(JpegConverter, KeepsTheHighestQualityThatFits) {
    // Noise: its JPEG is over 5 MiB at quality 100 and well within at quality 50.
    const Bytes input = test::encodedPicture(test::binaryNoisePicture(2000, 2000), "BMP");
    LogCapture log;
    JpegConverter converter(log.function());

    const Bytes result = converter.shrinkJpegToMaxBytes(input);

    const std::vector<int> tries = triedQualities(log.lines);
    ASSERT_FALSE(tries.empty());
    EXPECT_EQ(tries.front(), 50);
    EXPECT_LE(tries.size(), 7u);
    const std::regex complete(
        R"(Binary search complete\. Optimal quality: (\d+), Final size: \S+ MB)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(log.lines.back().text, match, complete)) << log.lines.back();
    const int best = std::stoi(match[1]);
    ASSERT_GT(best, 50);
    ASSERT_LT(best, 100);
    EXPECT_EQ(result, converter.compressJpegBytes(input, best).value());
    EXPECT_LE(static_cast<std::int64_t>(result.size()), kLimit);
    EXPECT_GT(static_cast<std::int64_t>(converter.compressJpegBytes(input, best + 1)->size()),
              kLimit);
}

TEST(JpegConverter, ThrowsWhenEvenTheLowestQualityIsTooLarge) {
    const Bytes input = test::encodedPicture(test::binaryNoisePicture(256, 256), "BMP");
    LogCapture log;
    SmallLimitJpegConverter converter(log.function(), 1024);  // 0.0009765625 MiB
    const std::string noFit =
        "Could not shrink image below 0.0009765625 MB. Returning null or lowest quality attempt.";

    try {
        converter.shrinkJpegToMaxBytes(input);
        ADD_FAILURE() << "no exception";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), noFit);
    }

    EXPECT_EQ(triedQualities(log.lines), (std::vector<int>{50, 24, 11, 5, 2, 1, 0}));
    EXPECT_EQ(log.lines.size(), 9u);
    EXPECT_EQ(log.lines.front(), kStarting);
    EXPECT_EQ(log.lines.back(), (LogLine{MessageStatus::error, noFit}));
}

// A kill ends the search at its next step, without a line of failure: before the decoding
// when it comes with the first line, after the first try when it comes with that try's
// line. Unkilled, this search makes seven tries and fails.
TEST(JpegConverter, AKilledWorkerEndsTheSearchAtItsNextStep) {
    const Bytes input = test::encodedPicture(test::binaryNoisePicture(256, 256), "BMP");
    struct Row {
        const char* killAt;
        std::vector<int> tries;
    };
    const Row rows[] = {
        {"Starting binary search", {}},
        {"Trying quality 50", {50}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.killAt);
        const test::KilledSquash squash =
            test::squashKilledAt(row.killAt, [input](const LogFunction& log) {
                return SmallLimitJpegConverter(log, 1024).shrinkJpegToMaxBytes(input);
            });
        EXPECT_TRUE(squash.stopped) << squash.otherEnd;
        EXPECT_EQ(triedQualities(squash.lines), row.tries);
        EXPECT_EQ(squash.lines.size(), row.tries.size() + 1);
    }
}

TEST(JpegConverter, BytesThatAreNoImageFailTheFirstTry) {
    LogCapture log;
    JpegConverter converter(log.function());
    const std::string failed = "Failed to compress with quality 50. Aborting binary search.";

    try {
        converter.shrinkJpegToMaxBytes(Bytes(static_cast<std::size_t>(kLimit) + 1, 'x'));
        ADD_FAILURE() << "no exception";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), failed);
        EXPECT_EQ(std::string(e.what()), "Exception: " + failed);
    }
    EXPECT_EQ(log.lines,
              (std::vector<LogLine>{kStarting, kDecodeError, {MessageStatus::error, failed}}));
}

TEST(JpegConverter, CompressesAnyDecodableImageUpright) {
    LogCapture log;
    JpegConverter converter(log.function());

    // A PNG in, a JPEG out.
    const auto fromPng =
        converter.compressJpegBytes(test::encodedPicture(test::gradientPicture(64, 32), "PNG"), 80);
    ASSERT_TRUE(fromPng);
    EXPECT_EQ(
        QImage::fromData(QByteArray::fromRawData(reinterpret_cast<const char*>(fromPng->data()),
                                                 static_cast<qsizetype>(fromPng->size())),
                         "JPG")
            .size(),
        QSize(64, 32));

    // A photo stored sideways with an orientation mark: the JPEG, which carries no such
    // mark, holds the picture turned upright.
    const auto upright = converter.compressJpegBytes(
        withOrientationMark(test::encodedPicture(test::gradientPicture(64, 32), "JPG")), 80);
    ASSERT_TRUE(upright);
    QImage plain;
    ASSERT_TRUE(plain.loadFromData(reinterpret_cast<const uchar*>(upright->data()),
                                   static_cast<int>(upright->size()), "JPG"));
    EXPECT_EQ(plain.size(), QSize(32, 64));
    EXPECT_TRUE(log.lines.empty());

    EXPECT_FALSE(converter.compressJpegBytes(Bytes{'n', 'o', 't'}, 80));
    EXPECT_EQ(log.lines, (std::vector<LogLine>{kDecodeError}));
}

}  // namespace
}  // namespace quillbarge

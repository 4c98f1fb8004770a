/*
 * Tests the WebP encoder. The synchronous encodeWebp takes encoded picture bytes and a quality
 * from 0 to 100, and gives WebP bytes or nothing. Its output is checked through libwebp for size,
 * alpha and equality with libwebp's simple RGB encoder. The async form runs on a background thread
 * and delivers through a QObject context on the caller's event loop, and nothing is delivered once
 * the context is gone. BackgroundThreads tracks those threads, so the application object's end can
 * be seen to wait for them.
 */
#include "platform/webp_encoder.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>

#include "platform/background_threads.h"
#include "tests/support/test_images.h"

namespace quillbarge {
namespace {

using platform::Bytes;
using platform::encodeWebp;

// Width and height of a WebP file as libwebp reads them; nothing when it is none.
std::optional<QSize> webpSize(const Bytes& bytes) {
    int width = 0;
    int height = 0;
    // Only a buffer of at least 12 bytes, with the RIFF tag at offset 0 and the WEBP tag at offset
    // 8, is passed on to libwebp, so only a RIFF-wrapped file counts.
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 12) != "WEBP" ||
        !WebPGetInfo(bytes.data(), bytes.size(), &width, &height)) {
        return std::nullopt;
    }
    return QSize(width, height);
}

TEST(WebpEncoder, EncodesAnyDecodablePictureAtTheQuality) {
    QImage translucent = test::gradientPicture(120, 80).convertToFormat(QImage::Format_ARGB32);
    // One pixel with alpha 40 makes the picture truly translucent, so the has_alpha check below
    // shows the alpha channel survives encoding.
    translucent.setPixelColor(0, 0, QColor(10, 20, 30, 40));
    const Bytes inputs[] = {
        test::encodedPicture(test::gradientPicture(120, 80), "PNG"),
        test::encodedPicture(test::gradientPicture(120, 80), "JPG", 90),
        test::encodedPicture(translucent, "PNG"),
    };
    for (const auto& input : inputs) {
        const auto webp = encodeWebp(input, 80);
        ASSERT_TRUE(webp);
        EXPECT_EQ(webpSize(*webp), QSize(120, 80));
    }

    const Bytes withAlpha = encodeWebp(inputs[2], 80).value();
    WebPBitstreamFeatures features;
    ASSERT_EQ(WebPGetFeatures(withAlpha.data(), withAlpha.size(), &features), VP8_STATUS_OK);
    EXPECT_TRUE(features.has_alpha);

    const Bytes noise = test::encodedPicture(test::byteNoisePicture(200, 200), "BMP");
    // Noise compresses poorly, so the quality setting shows clearly in the output size.
    EXPECT_LT(encodeWebp(noise, 10)->size(), encodeWebp(noise, 90)->size());
    // Both ends of the 0 to 100 quality range are accepted, while -1 and 101 below give nothing.
    EXPECT_TRUE(encodeWebp(noise, 0));
    EXPECT_TRUE(encodeWebp(noise, 100));
}

TEST(WebpEncoder, GivesNothingWhenItCannotEncode) {
    const Bytes picture = test::encodedPicture(test::gradientPicture(8, 8), "PNG");
    EXPECT_FALSE(encodeWebp(Bytes{'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'}, 80));
    EXPECT_FALSE(encodeWebp(Bytes{}, 80));
    EXPECT_FALSE(encodeWebp(picture, -1));
    EXPECT_FALSE(encodeWebp(picture, 101));
    // WebP holds at most 16383 pixels a side.
    EXPECT_FALSE(encodeWebp(test::encodedPicture(test::gradientPicture(16384, 1), "PNG"), 80));
    // A stop requested during the encoding.
    EXPECT_FALSE(encodeWebp(picture, 80, [] { return true; }));
    // The stop callback is asked during encoding. One that returns false lets the encoding finish.
    EXPECT_TRUE(encodeWebp(picture, 80, [] { return false; }));
}

TEST(WebpEncoder, EncodesAsLibwebpsSimpleInterfaceDoes) {
    const QImage picture = test::gradientPicture(120, 80).convertToFormat(QImage::Format_RGB888);
    std::uint8_t* simple = nullptr;
    const std::size_t size =
        WebPEncodeRGB(picture.constBits(), picture.width(), picture.height(),
                      static_cast<int>(picture.bytesPerLine()), 80.0F, &simple);
    ASSERT_GT(size, 0u);
    const Bytes expected(simple, simple + size);
    // The libwebp buffer is copied into expected first and then released with WebPFree, the
    // matching allocator.
    WebPFree(simple);
    EXPECT_EQ(encodeWebp(test::encodedPicture(picture, "PNG"), 80), expected);
}

TEST(WebpEncoder, AsyncFormDeliversOnTheCallersEventLoop) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    const Bytes input = test::encodedPicture(test::gradientPicture(64, 48), "PNG");
    const auto loopThread = std::this_thread::get_id();
    QObject context;

    // The outer optional records whether the callback ran at all, and the inner one holds the
    // encoder's result.
    std::optional<std::optional<Bytes>> encoded;
    std::optional<std::optional<Bytes>> refused;
    bool onLoopThread = true;
    platform::encodeWebpAsync(input, 75, &context, [&](std::optional<Bytes> r) {
        onLoopThread &= std::this_thread::get_id() == loopThread;
        encoded = std::move(r);
    });
    platform::encodeWebpAsync(Bytes{'x'}, 75, &context,
                              [&](std::optional<Bytes> r) { refused = std::move(r); });
    // Nothing is delivered during the call itself, so the result must still be absent here.
    EXPECT_FALSE(encoded);  // delivered from the event loop only

    // A context that goes before the result arrives gets nothing.
    bool lateCalled = false;
    {
        // gone is destroyed at the end of this block while its encoding may still be running, so
        // its callback must never run.
        QObject gone;
        platform::encodeWebpAsync(input, 75, &gone,
                                  [&](std::optional<Bytes>) { lateCalled = true; });
    }

    QElapsedTimer timer;
    timer.start();
    // Events are pumped until both results arrive, with a 30 s limit, so a lost delivery fails the
    // test instead of hanging it.
    while (!(encoded && refused) && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_TRUE(encoded && refused);
    EXPECT_TRUE(onLoopThread);
    ASSERT_TRUE(*encoded);
    EXPECT_EQ(webpSize(**encoded), QSize(64, 48));
    EXPECT_FALSE(*refused);
    // One more pass of the loop gives a late delivery for the destroyed context the chance to show
    // up before lateCalled is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(lateCalled);
}

// The encoding's thread is ended and waited for before the application object is gone,
// and the result that can no longer be delivered is dropped.
TEST(WebpEncoder, AnAsyncEncodingEndsBeforeTheApplicationObjectGoes) {
    using namespace std::chrono_literals;
    // Threads left over from earlier tests are ended first, so the count below sees only this
    // encoding.
    ASSERT_TRUE(platform::BackgroundThreads::endAll(10s));
    // A 1500 by 1500 noise picture keeps the encoder busy long enough that it is still running
    // when the block ends.
    const Bytes large = test::encodedPicture(test::byteNoisePicture(1500, 1500), "BMP");
    bool called = false;
    {
        int argc = 0;
        QCoreApplication app(argc, nullptr);
        QObject context;
        platform::encodeWebpAsync(large, 75, &context,
                                  [&](std::optional<Bytes>) { called = true; });
        EXPECT_EQ(platform::BackgroundThreads::count(), 1u);
    }
    // Destroying the application object ended and waited for the thread, and its result was
    // dropped rather than delivered.
    EXPECT_EQ(platform::BackgroundThreads::count(), 0u);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace quillbarge

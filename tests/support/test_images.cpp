/*
 * Makes deterministic test pictures and encodes them. Both noise makers seed a std::mt19937 with
 * the given seed, so the same arguments give the same pixels on every run, and the gradient uses
 * no randomness at all. Each maker writes 32-bit pixels straight into the scan lines of a
 * Format_RGB32 image with the top byte set to 0xff. encodedPicture then turns any of these
 * pictures into file bytes through QImageWriter.
 */
#include "tests/support/test_images.h"

#include <random>
#include <stdexcept>

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

namespace quillbarge::test {

QImage binaryNoisePicture(int width, int height, std::uint32_t seed) {
    QImage picture(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Only the low three bits of each draw are used, one per channel, so every pixel is
            // one of eight fully saturated colours.
            const std::uint32_t bits = random();
            line[x] = 0xff000000u | ((bits & 1u) ? 0xff0000u : 0u) | ((bits & 2u) ? 0xff00u : 0u) |
                      ((bits & 4u) ? 0xffu : 0u);
        }
    }
    return picture;
}

QImage byteNoisePicture(int width, int height, std::uint32_t seed) {
    QImage picture(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = 0xff000000u | (random() & 0xffffffu);
        }
    }
    return picture;
}

QImage gradientPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Integer division keeps each channel below 255: with width 256, x = 255 gives 255 *
            // 255 / 256 = 254.
            const std::uint32_t r = 255u * x / width;
            const std::uint32_t g = 255u * y / height;
            const std::uint32_t b = 255u * (x + y) / (width + height);
            line[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    return picture;
}

platform::Bytes encodedPicture(const QImage& picture, const char* format, int quality) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // A quality of -1 keeps the writer's default. A format QImageWriter cannot write makes write
    // fail, and the call then throws with the writer's message.
    if (!writer.write(picture)) {
        throw std::runtime_error("QImage could not write the test picture: " +
                                 writer.errorString().toStdString());
    }
    return platform::Bytes(data.begin(), data.end());
}

}  // namespace quillbarge::test

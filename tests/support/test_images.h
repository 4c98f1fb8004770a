#pragma once

// Pictures made by the tests: noise, which compresses badly, and smooth gradients, which
// compress well.

#include <cstdint>

#include <QImage>

#include "platform/message_value.h"

namespace quillbarge::test {

// Every channel of every pixel is 0 or 255 at random: the worst case for JPEG.
QImage binaryNoisePicture(int width, int height, std::uint32_t seed = 1);
// Every channel of every pixel is a random byte: incompressible for PNG.
QImage byteNoisePicture(int width, int height, std::uint32_t seed = 1);
// Smooth colour gradients across the picture.
QImage gradientPicture(int width, int height);

// The picture in a format that QImage writes ("BMP", "PNG", "JPG"); -1 for the format's
// default quality. Throws std::runtime_error when QImage fails.
platform::Bytes encodedPicture(const QImage& picture, const char* format, int quality = -1);

}  // namespace quillbarge::test

#pragma once

// QImage encoding into byte buffers, shared by the image shrinkers.

#include <optional>
#include <string>

#include <QImage>

#include "engine/data/message.h"

namespace quillbarge::detail {

// The picture encoded in the format ("JPG", "PNG") at the quality (-1: the format's
// default). On failure: nothing, and `error` holds the encoder's reason.
std::optional<Bytes> encodePicture(const QImage& picture, const char* format, int quality,
                                   std::string& error);

// The error line for bytes that hold no picture.
inline const char* const kDecodeErrorLine = "Error: Could not decode image bytes with QImage.";

}  // namespace quillbarge::detail

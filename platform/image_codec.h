#pragma once

// Decoding of image bytes with QImage, shared by the image shrinkers and the WebP encoder.
// Reentrant: usable on any thread, without an application object.

#include <QImage>

#include "platform/message_value.h"

namespace quillbarge::platform {

// Decodes bytes of any image format that QImage recognises (by content, not by name). A
// picture whose file says it is stored rotated or mirrored comes back upright, because the
// encoders write no such mark. Null when no format is recognised or the data is broken.
// Pictures up to 1 GiB of decoded pixels (about 256 megapixels) are accepted; Qt's own
// default refuses anything over 128 MiB, which many phone photos exceed.
QImage decodeImage(const Bytes& bytes);

}  // namespace quillbarge::platform

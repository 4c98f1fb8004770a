#pragma once

// Lossy WebP encoding with libwebp of pictures that QImage decodes.

#include <functional>
#include <optional>

#include "platform/message_value.h"

class QObject;

namespace quillbarge::platform {

// The image (any format QImage decodes) encoded as WebP at the quality (0 to 100).
// Nothing when the bytes hold no picture, the quality is out of range, or libwebp refuses
// the picture (a side over 16383 pixels), and when stopRequested turns true during the
// encoding (it is asked now and then). Blocks the calling thread: for workers and
// tests, never for the user-interface thread.
std::optional<Bytes> encodeWebp(const Bytes& image, int quality,
                                const std::function<bool()>& stopRequested = {});

// The same on a background thread (BackgroundThreads); returns at once. `done` is called
// with the result on context's thread, from its event loop, unless context has been
// destroyed by then. When the program ends first, the encoding stops and nothing is
// delivered.
void encodeWebpAsync(Bytes image, int quality, QObject* context,
                     std::function<void(std::optional<Bytes>)> done);

}  // namespace quillbarge::platform

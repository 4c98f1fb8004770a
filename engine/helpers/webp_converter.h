#pragma once

// Shrinks a WebP attachment that is over the upload limit by searching the highest WebP
// quality whose encoding fits. The encoding itself is left to the encoder it is given.

#include <functional>
#include <optional>

#include "engine/data/message.h"
#include "engine/runner/message_status.h"

namespace quillbarge {

// Encodes image bytes as WebP at a quality from 0 to 100; nothing when it cannot. In the
// upload worker it asks the user-interface thread and waits for the answer.
using WebpEncoder = std::function<std::optional<Bytes>(const Bytes& bytes, int quality)>;

class WebpConverter {
  public:
    WebpConverter(LogFunction log, WebpEncoder encodeWebp);

    // The input itself when it fits the upload limit; otherwise the encoder's output at the
    // highest quality that fits. Throws AppException when the encoder fails or no quality
    // fits. In a worker that is killed meanwhile it ends before or after the encoding at
    // hand with SquashStopped, whatever the encoder gave.
    Bytes shrinkWebpToMaxBytes(const Bytes& input) const;

    // The encoder's result for the bytes as they are; nothing, after an error line, when
    // the encoder throws.
    std::optional<Bytes> compressWebpBytes(const Bytes& input, int quality) const;

  private:
    LogFunction log_;
    WebpEncoder encodeWebp_;
};

}  // namespace quillbarge

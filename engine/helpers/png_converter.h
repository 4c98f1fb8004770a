#pragma once

// Shrinks a PNG attachment that is over the upload limit by searching the largest scale
// factor of its width and height whose PNG fits.

#include <cstdint>
#include <optional>

#include "engine/data/message.h"
#include "engine/runner/message_status.h"

class QImage;

namespace quillbarge {

class PngConverter {
  public:
    explicit PngConverter(LogFunction log);

    // The input itself when it fits the upload limit; otherwise the PNG of the picture
    // scaled by the largest factor that fits, found in 14 halving steps between 0 and 1
    // (so at most 1 - 2^-14). Throws AppException when a try fails or no factor fits. In a
    // worker that is killed meanwhile it ends after the step at hand (the decoding, a
    // resize, an encoding) with SquashStopped.
    Bytes shrinkPngToMaxBytes(const Bytes& input) const;

    // The image (any format QImage decodes) scaled by the factor and encoded as PNG; an
    // empty buffer when a side would round to 0 pixels; nothing, after an error line, when
    // the bytes hold no image or the resize or encoding fails. SquashStopped when the
    // worker is killed between the resize and the encoding.
    std::optional<Bytes> compressPngBytes(const Bytes& input, double scaleFactor) const;

  protected:
    // Holds outputs to another limit, so that tests can reach every outcome of the search
    // with small pictures.
    PngConverter(LogFunction log, std::int64_t limitBytes);

  private:
    std::optional<Bytes> resizeAndEncode(const QImage& picture, double scaleFactor) const;

    LogFunction log_;
    std::int64_t limitBytes_;
};

}  // namespace quillbarge

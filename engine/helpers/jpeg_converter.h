#pragma once

// Shrinks a JPEG attachment that is over the upload limit by searching the highest JPEG
// quality whose re-encoding fits.

#include <cstdint>
#include <optional>

#include "engine/data/message.h"
#include "engine/runner/message_status.h"

class QImage;

namespace quillbarge {

class JpegConverter {
  public:
    explicit JpegConverter(LogFunction log);

    // The input itself when it fits the upload limit; otherwise the JPEG of the highest
    // quality (0 to 100) that fits. Throws AppException when an encoding fails or no
    // quality fits; every step is logged through `log`. In a worker that is killed meanwhile
    // it ends after the step at hand with SquashStopped.
    Bytes shrinkJpegToMaxBytes(const Bytes& input) const;

    // The image (any format QImage decodes) encoded as JPEG at the quality; nothing, after
    // an error line, when the bytes hold no image or the encoding fails.
    std::optional<Bytes> compressJpegBytes(const Bytes& input, int quality) const;

  protected:
    // Holds outputs to another limit, so that tests can reach every outcome of the search
    // with small pictures.
    JpegConverter(LogFunction log, std::int64_t limitBytes);

  private:
    std::optional<Bytes> encode(const QImage& picture, int quality) const;

    LogFunction log_;
    std::int64_t limitBytes_;
};

}  // namespace quillbarge

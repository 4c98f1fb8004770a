/*
 * Re-encodes pictures as JPEG through QImage to fit an upload limit. shrinkJpegToMaxBytes hands
 * detail::searchQuality a callback that decodes the input once and encodes it at each quality
 * tried; compressJpegBytes decodes and encodes a single time. Both report problems through the log
 * function and share encode, which turns writer failures and thrown exceptions alike into one
 * error line and an empty result.
 */
#include "engine/helpers/jpeg_converter.h"

#include <exception>
#include <utility>

#include "engine/helpers/errors.h"
#include "engine/helpers/image_encoding.h"
#include "engine/helpers/limits.h"
#include "engine/helpers/quality_search.h"
#include "platform/image_codec.h"

namespace quillbarge {

// The public constructor always holds outputs to kUploadLimitBytes.
JpegConverter::JpegConverter(LogFunction log) : JpegConverter(std::move(log), kUploadLimitBytes) {}

JpegConverter::JpegConverter(LogFunction log, std::int64_t limitBytes)
    : log_(std::move(log)), limitBytes_(limitBytes) {}

Bytes JpegConverter::shrinkJpegToMaxBytes(const Bytes& input) const {
    static const detail::QualitySearchTexts texts{
        "Original image is already within ",
        "Starting binary search for optimal JPEG quality...",
        "Trying quality ",
        "Could not shrink image below ",
        ". Returning null or lowest quality attempt.",
    };
    // Decoded at the first try and reused by the others: every try would decode the same
    // picture, and a failed decoding ends the search at its first try anyway.
    std::optional<QImage> picture;
    // picture lives in this call and is captured by reference, so it outlives every try of the
    // search.
    return detail::searchQuality(input, limitBytes_, log_, texts,
                                 [&](int quality) -> std::optional<Bytes> {
                                     if (!picture) {
                                         picture = platform::decodeImage(input);
                                         // Checked right after decoding, the slow step, before any
                                         // encoding starts.
                                         detail::stopIfKilled();
                                     }
                                     if (picture->isNull()) {
                                         log_(detail::kDecodeErrorLine, MessageStatus::error);
                                         return std::nullopt;
                                     }
                                     return encode(*picture, quality);
                                 });
}

std::optional<Bytes> JpegConverter::compressJpegBytes(const Bytes& input, int quality) const {
    const QImage picture = platform::decodeImage(input);
    if (picture.isNull()) {
        log_(detail::kDecodeErrorLine, MessageStatus::error);
        return std::nullopt;
    }
    return encode(picture, quality);
}

// An exception from the writer and a plain failure give the same log line, for example "Error
// encoding JPEG with quality 85 using QImage: <reason>".
std::optional<Bytes> JpegConverter::encode(const QImage& picture, int quality) const {
    std::string reason;
    try {
        if (auto out = detail::encodePicture(picture, "JPG", quality, reason)) {
            return out;
        }
    } catch (const std::exception& e) {
        reason = errorText(e);
    }
    log_("Error encoding JPEG with quality " + std::to_string(quality) + " using QImage: " + reason,
         MessageStatus::error);
    return std::nullopt;
}

}  // namespace quillbarge

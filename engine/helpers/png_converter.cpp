/*
 * Shrinks a PNG by bisecting a scale factor for its width and height between 0 and 1, keeping the
 * largest factor whose re-encoded PNG fits the byte limit. shrinkPngToMaxBytes drives the search,
 * decoding the input once and passing the picture to resizeAndEncode for each try.
 * compressPngBytes decodes and encodes at a single factor. Log lines go to the injected log
 * function, and detail::stopIfKilled between steps may end the work with SquashStopped.
 */
#include "engine/helpers/png_converter.h"

#include <cmath>
#include <exception>
#include <utility>

#include "engine/helpers/errors.h"
#include "engine/helpers/image_encoding.h"
#include "engine/helpers/limits.h"
#include "engine/helpers/number_format.h"
#include "engine/helpers/quality_search.h"
#include "platform/image_codec.h"

namespace quillbarge {

PngConverter::PngConverter(LogFunction log) : PngConverter(std::move(log), kUploadLimitBytes) {}

PngConverter::PngConverter(LogFunction log, std::int64_t limitBytes)
    : log_(std::move(log)), limitBytes_(limitBytes) {}

Bytes PngConverter::shrinkPngToMaxBytes(const Bytes& input) const {
    const std::string limit = detail::mebibytes(limitBytes_);
    if (static_cast<std::int64_t>(input.size()) <= limitBytes_) {
        log_("Original PNG is already within " + limit + " MB.", MessageStatus::verbose);
        return input;
    }
    log_("Starting binary search for optimal PNG scale factor...", MessageStatus::debug);

    // Decoded at the first try and reused by the others: every try would decode the same
    // picture, and a failed decoding ends the search at its first try anyway.
    std::optional<QImage> picture;
    double lo = 0.0;
    double hi = 1.0;
    std::optional<Bytes> best;  // none while the input is still the best
    double bestFactor = 1.0;
    // bestSize starts at the input size, which is over the limit here, so the check after the loop
    // throws unless some try fitted; that also makes best hold a value wherever it is
    // dereferenced.
    auto bestSize = static_cast<std::int64_t>(input.size());
    // The first try is 0.5 and each try halves the interval; its width drops below 0.0001 after 14
    // tries (2^-14 is about 0.00006), so the width test ends the loop before the step cap.
    for (int steps = 0; steps < 15 && std::fabs(hi - lo) >= 0.0001; ++steps) {
        const double factor = (lo + hi) / 2;
        detail::stopIfKilled();
        if (!picture) {
            picture = platform::decodeImage(input);
            detail::stopIfKilled();
        }
        std::optional<Bytes> out;
        // An input that does not decode logs the decode error and leaves out empty, so the search
        // throws at its first try.
        if (picture->isNull()) {
            log_(detail::kDecodeErrorLine, MessageStatus::error);
        } else {
            out = resizeAndEncode(*picture, factor);
        }
        if (!out) {
            const std::string failed = "Failed to compress with scale factor " +
                                       formatDouble(factor) + ". Aborting binary search.";
            log_(failed, MessageStatus::error);
            throw AppException(failed);
        }
        const auto size = static_cast<std::int64_t>(out->size());
        log_("Trying scale factor " + formatDouble(factor) + ": Size = " + detail::mebibytes(size) +
                 " MB",
             MessageStatus::debug);
        // An oversized output lowers the upper bound; a fitting one becomes the best so far and
        // raises the lower bound, so later tries look only at larger factors.
        if (size > limitBytes_) {
            hi = factor;
        } else {
            best = std::move(out);
            bestFactor = factor;
            bestSize = size;
            lo = factor;
        }
    }
    if (bestSize > limitBytes_) {
        const std::string noFit = "Could not shrink image below " + limit + " MB.";
        log_(noFit, MessageStatus::error);
        throw AppException(noFit);
    }
    log_("Binary search complete. Optimal scale factor: " + formatDouble(bestFactor) +
             ", Final size: " + detail::mebibytes(bestSize) + " MB",
         MessageStatus::debug);
    return std::move(*best);
}

std::optional<Bytes> PngConverter::compressPngBytes(const Bytes& input, double scaleFactor) const {
    const QImage picture = platform::decodeImage(input);
    if (picture.isNull()) {
        log_(detail::kDecodeErrorLine, MessageStatus::error);
        return std::nullopt;
    }
    return resizeAndEncode(picture, scaleFactor);
}

std::optional<Bytes> PngConverter::resizeAndEncode(const QImage& picture,
                                                   double scaleFactor) const {
    // Halves round away from zero: a width of 3 at 0.5 gives 2.
    const long width = std::lround(picture.width() * scaleFactor);
    const long height = std::lround(picture.height() * scaleFactor);
    // A side that rounds to 0 yields an empty buffer without resizing or encoding.
    if (width == 0 || height == 0) {
        return Bytes{};
    }
    // reason gathers the cause from whichever stage failed, so one log line covers a null resize,
    // a failed encoding and a thrown exception.
    std::string reason;
    try {
        const QImage resized = picture.scaled(static_cast<int>(width), static_cast<int>(height),
                                              Qt::IgnoreAspectRatio);
        if (resized.isNull()) {
            reason = "QImage could not resize the picture to " + std::to_string(width) + "x" +
                     std::to_string(height);
        } else {
            detail::stopIfKilled();
            if (auto out = detail::encodePicture(resized, "PNG", -1, reason)) {
                return out;
            }
        }
    } catch (const SquashStopped&) {
        throw;
    } catch (const std::exception& e) {
        reason = errorText(e);
    }
    log_("Error resizing PNG with scale factor " + formatDouble(scaleFactor) + ": " + reason,
         MessageStatus::error);
    return std::nullopt;
}

}  // namespace quillbarge

/*
 * Wraps a WebP encoder in the shared quality search. shrinkWebpToMaxBytes hands
 * detail::searchQuality the input, the upload limit, the log and its own wording, with
 * compressWebpBytes as the step for each quality. That step turns any exception from the encoder
 * into an error line and an empty result.
 */
#include "engine/helpers/webp_converter.h"

#include <exception>
#include <utility>

#include "engine/helpers/errors.h"
#include "engine/helpers/limits.h"
#include "engine/helpers/quality_search.h"

namespace quillbarge {

WebpConverter::WebpConverter(LogFunction log, WebpEncoder encodeWebp)
    : log_(std::move(log)), encodeWebp_(std::move(encodeWebp)) {}

Bytes WebpConverter::shrinkWebpToMaxBytes(const Bytes& input) const {
    // Static, so the wording is built once and shared by every call.
    static const detail::QualitySearchTexts texts{
        "Original WebP is already within ",
        "Starting binary search for optimal WebP quality...",
        "Trying WebP quality ",
        "Could not shrink WebP image below ",
        ".",
    };
    return detail::searchQuality(input, kUploadLimitBytes, log_, texts,
                                 [&](int quality) { return compressWebpBytes(input, quality); });
}

std::optional<Bytes> WebpConverter::compressWebpBytes(const Bytes& input, int quality) const {
    try {
        return encodeWebp_(input, quality);
    } catch (...) {
        log_("Error encoding WebP with quality " + std::to_string(quality) + ": " +
                 errorText(std::current_exception()),
             MessageStatus::error);
        return std::nullopt;
    }
}

}  // namespace quillbarge

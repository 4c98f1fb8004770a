/*
 * Holds the pieces the quality shrinkers share: a MiB formatter for log lines, a kill check, and
 * searchQuality, an integer bisection over quality 0 to 100. searchQuality calls the format's
 * compress callback once per try and keeps the highest-quality output that fits. The caller
 * supplies the limit and the wording of the lines through QualitySearchTexts.
 */
#include "engine/helpers/quality_search.h"

#include "engine/helpers/errors.h"
#include "engine/helpers/limits.h"
#include "engine/helpers/number_format.h"
#include "platform/worker.h"

namespace quillbarge::detail {

std::string mebibytes(std::int64_t bytes) {
    return formatDouble(static_cast<double>(bytes) / kBytesPerMiB);
}

void stopIfKilled() {
    if (platform::thisWorker::isKilled()) {
        throw SquashStopped();
    }
}

Bytes searchQuality(const Bytes& input, std::int64_t limitBytes, const LogFunction& log,
                    const QualitySearchTexts& texts,
                    const std::function<std::optional<Bytes>(int quality)>& compress) {
    const std::string limit = mebibytes(limitBytes);
    if (static_cast<std::int64_t>(input.size()) <= limitBytes) {
        log(texts.alreadyWithinPrefix + limit + " MB.", MessageStatus::verbose);
        return input;
    }
    log(texts.starting, MessageStatus::verbose);

    int lo = 0;
    int hi = 100;
    std::optional<Bytes> best;  // none while the input is still the best
    int bestQuality = 100;
    // Starting from the oversized input size makes the check after the loop throw unless some
    // quality fitted, and ensures best is set when it is dereferenced.
    auto bestSize = static_cast<std::int64_t>(input.size());
    while (lo <= hi) {
        int quality = (lo + hi) / 2;
        // Quality 0 is tried only after 1 has failed: with lo 0 and hi 1 the midpoint 0 becomes 1,
        // and only if that output is too big does hi drop to 0, so the next pass tries 0.
        if (quality == 0 && hi > 0) {
            quality = 1;
        }
        stopIfKilled();
        std::optional<Bytes> out = compress(quality);
        // A try that a kill cut short is no failure of the picture.
        stopIfKilled();
        if (!out) {
            const std::string failed = "Failed to compress with quality " +
                                       std::to_string(quality) + ". Aborting binary search.";
            log(failed, MessageStatus::error);
            throw AppException(failed);
        }
        const auto size = static_cast<std::int64_t>(out->size());
        log(texts.tryingPrefix + std::to_string(quality) + ": Size = " + mebibytes(size) + " MB",
            MessageStatus::debug);
        if (size > limitBytes) {
            hi = quality - 1;
        } else {
            best = std::move(out);
            bestQuality = quality;
            bestSize = size;
            lo = quality + 1;
        }
    }
    if (bestSize > limitBytes) {
        const std::string noFit = texts.noFitPrefix + limit + " MB" + texts.noFitSuffix;
        log(noFit, MessageStatus::error);
        throw AppException(noFit);
    }
    log("Binary search complete. Optimal quality: " + std::to_string(bestQuality) +
            ", Final size: " + mebibytes(bestSize) + " MB",
        MessageStatus::verbose);
    return std::move(*best);
}

}  // namespace quillbarge::detail

#pragma once

// The bisection over a quality from 0 to 100 that the JPEG and WebP shrinkers share.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/data/message.h"
#include "engine/runner/message_status.h"

namespace quillbarge::detail {

// The lines of one format's search. The sizes and the limit are filled in by the search.
struct QualitySearchTexts {
    std::string alreadyWithinPrefix;  // followed by "<limit> MB."
    std::string starting;
    std::string tryingPrefix;  // followed by "<q>: Size = <MiB> MB"
    std::string noFitPrefix;   // followed by "<limit> MB" and noFitSuffix
    std::string noFitSuffix;
};

// Throws SquashStopped when the calling thread belongs to a killed worker: the squashes
// call it between their steps.
void stopIfKilled();

// Returns the input itself when it fits within limitBytes; otherwise the output of the
// highest quality that fits, tried in bisection order starting at 50. Throws AppException
// when a try yields nothing or when no quality fits, after logging the same text; throws
// SquashStopped before and after each try once the worker is killed.
Bytes searchQuality(const Bytes& input, std::int64_t limitBytes, const LogFunction& log,
                    const QualitySearchTexts& texts,
                    const std::function<std::optional<Bytes>(int quality)>& compress);

// "5.0" for 5 MiB: a byte count in MiB as the log lines write it.
std::string mebibytes(std::int64_t bytes);

}  // namespace quillbarge::detail

#pragma once

// Runs an image squash in a worker that is killed while it squashes, at a line of its log,
// so that tests can see where the squash ends without measuring time.

#include <functional>
#include <string>
#include <vector>

#include "engine/data/message.h"
#include "tests/support/log_capture.h"

namespace quillbarge::test {

struct KilledSquash {
    // Every line the squash logged, the killing one included.
    std::vector<LogLine> lines;
    // It ended with SquashStopped.
    bool stopped = false;
    // Otherwise how it ended: "a result", or the text of what it threw.
    std::string otherEnd;
};

// Runs squash(log) in a worker. When the squash logs a line that starts with `killAt`, the
// logging waits until the test has killed the worker, so the squash goes on from there as
// a killed one. Fails the test when no such line comes or the worker does not end.
KilledSquash squashKilledAt(const std::string& killAt,
                            std::function<Bytes(const LogFunction& log)> squash);

}  // namespace quillbarge::test

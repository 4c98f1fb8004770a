#pragma once

// The upload worker: its entry, its command handling and the operations through which
// a run reports to the user interface.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/data/message.h"
#include "engine/data/upload_data_bundle.h"
#include "engine/runner/message_status.h"
#include "engine/runner/runner_status.h"

namespace quillbarge {

// The six counters of a run; every RunnerMessage carries their current values.
struct RunCounters {
    std::int64_t archivesCount = 0;
    std::int64_t notesCount = 0;
    std::int64_t skippedNotesCount = 0;
    std::int64_t attachmentsCount = 0;
    std::int64_t skippedAttachmentsCount = 0;
    std::int64_t skippedOverLimitAttachmentsCount = 0;
};

// The run of one start command. It reports everything through the port and returns
// when the run is over (also after a cancel); it must not throw.
using UploadRun = std::function<void(const UploadDataBundle& bundle, const SendPort& port,
                                     const std::function<bool()>& isPaused,
                                     const std::function<bool()>& isCancelled)>;

// The worker's entry. Sends the send end of its command port first, then serves
// commands: the start command runs `run` on a second thread of the worker, so pause,
// resume and cancel are echoed at once even while the run waits. Returns when the
// command port has closed (after a cancel, or once the run is over) and the run has
// ended.
void isolateEntry(const SendPort& port, const UploadRun& run);

// A run's three ways of talking to the user interface, bound to its port and counters.
class RunReporter {
  public:
    explicit RunReporter(SendPort port) : port_(std::move(port)) {}

    RunCounters counters;

    // Sends one RunnerMessage with the current counters; nothing at all at debug level.
    // Never waits and never fails.
    void portPrint(const std::string& message, MessageStatus messageStatus = MessageStatus::info,
                   std::optional<RunnerStatus> runnerStatus = std::nullopt) const;

    // Runs an FFmpeg argument line on the user-interface thread and gives its reply,
    // {"returnCode", "logs"}. A reply that is no map raises TypeError.
    Map executeFfmpegOnMain(const std::string& command) const;

    // Has the user-interface thread encode the image as WebP; the encoded bytes, or
    // nothing when encoding failed. A reply of any other kind raises TypeError.
    std::optional<Bytes> compressWebpOnMain(const Bytes& bytes, int quality) const;

    // Sends the "analytics" request of a usage event with the counters; no reply.
    void sendUsageEvent(const std::string& name, bool squashAttachments) const;

    const SendPort& port() const { return port_; }

  private:
    Value awaitReply(Map request, ReceivePort& replyPort) const;

    SendPort port_;
};

// Builds a RunnerMessage; exposed for the user-interface side and tests.
Map runnerMessage(const std::string& message, MessageStatus messageStatus,
                  std::optional<RunnerStatus> runnerStatus, const RunCounters& counters);

}  // namespace quillbarge

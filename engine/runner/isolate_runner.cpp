/*
 * The upload worker's command loop and the helpers through which a run reports to the user
 * interface. isolateEntry first hands out its command port, then turns start, pause, resume and
 * cancel into a shared atomic status. A start launches the run on a second thread, which polls
 * that status through isPaused and isCancelled. The loop ends when the command port closes, either
 * on cancel or when the run thread finishes, and the run thread is joined before returning.
 * RunReporter sends RunnerMessages with its counters, and for FFmpeg and WebP it sends a fresh
 * reply port and blocks until the answer arrives.
 */
#include "engine/runner/isolate_runner.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/worker.h"

namespace quillbarge {

namespace {

// Carries the new runner status and a user-facing text, always at info level; only the pause,
// resume and cancel echoes below use it.
Map statusEcho(RunnerStatus status, const char* message) {
    return Map{{"runnerStatus", std::string(name(status))},
               {"messageStatus", std::string(name(MessageStatus::info))},
               {"message", message}};
}

}  // namespace

void isolateEntry(const SendPort& port, const UploadRun& run) {
    ReceivePort commands;
    // The send end goes out before any command is read, since the interface has no other way to
    // address this worker.
    port.send(Value(commands.sendPort()));

    // Written by this thread, read by the run's thread through isPaused/isCancelled.
    std::atomic<RunnerStatus> status{RunnerStatus::idle};
    std::thread runThread;

    // Runs until receive yields nothing, which follows a close, either by cancel or by the run
    // thread when the run is over.
    while (auto message = commands.receive()) {
        const Map* map = message->getIf<Map>();
        const Value* commandValue = map ? map->find("command") : nullptr;
        const RunnerCommand* command =
            commandValue ? commandValue->getIf<RunnerCommand>() : nullptr;
        // A message that is not a map holding a RunnerCommand under "command" is dropped without
        // reply.
        if (!command) {
            continue;
        }
        switch (*command) {
            case RunnerCommand::start: {
                const Value* data = map->find("data");
                const UploadDataBundle* bundle = data ? data->getIf<UploadDataBundle>() : nullptr;
                // One run per worker: a start without its bundle, or a second start, is
                // not a command this worker can take.
                if (!bundle || runThread.joinable()) {
                    continue;
                }
                // Connected on this thread, before the status becomes running and before the run
                // thread exists.
                platform::connectToPlatformServices(bundle->platformAccessToken);
                status = RunnerStatus::running;
                port.send(Map{{"runnerStatus", std::string(name(RunnerStatus::running))}});
                // The bundle is copied into the lambda because it points into `message`, which is
                // replaced on the next loop turn. The references stay valid because this function
                // joins the thread before returning.
                runThread = platform::thisWorker::startThread(
                    [&run, bundle = *bundle, &port, &status, &commands] {
                        auto isPaused = [&status] { return status.load() == RunnerStatus::paused; };
                        // A killed worker counts as cancelled, so that a run held in a pause
                        // or walking its entries stops at its next check point.
                        auto isCancelled = [&status] {
                            return status.load() == RunnerStatus::cancelled ||
                                   platform::thisWorker::isKilled();
                        };
                        try {
                            run(bundle, port, isPaused, isCancelled);
                        } catch (...) {
                            // The run reports its own failures; nothing may escape the worker.
                        }
                        // Closing the command port from the run thread ends the loop above, so
                        // isolateEntry can join and return once the run is over.
                        commands.close();
                    });
                break;
            }
            // Only the shared status changes; the run notices at its next isPaused check.
            case RunnerCommand::pause:
                status = RunnerStatus::paused;
                port.send(statusEcho(RunnerStatus::paused, "Upload paused by user."));
                break;
            case RunnerCommand::resume:
                status = RunnerStatus::running;
                port.send(statusEcho(RunnerStatus::running, "Upload resuming..."));
                break;
            case RunnerCommand::cancel:
                status = RunnerStatus::cancelled;
                port.send(statusEcho(RunnerStatus::cancelled, "Upload canceled by user."));
                // Stops taking commands; the join below then waits for the run to see the cancel
                // at its next check point.
                commands.close();
                break;
        }
    }
    // Not joinable when no start was taken, for example a cancel before any start.
    if (runThread.joinable()) {
        runThread.join();
    }
}

// The runner status is sent as null when none is given; every message carries all six counters.
Map runnerMessage(const std::string& message, MessageStatus messageStatus,
                  std::optional<RunnerStatus> runnerStatus, const RunCounters& c) {
    return Map{
        {"message", message},
        {"messageStatus", std::string(name(messageStatus))},
        {"runnerStatus", runnerStatus ? Value(std::string(name(*runnerStatus))) : Value()},
        {"archivesCount", c.archivesCount},
        {"notesCount", c.notesCount},
        {"skippedNotesCount", c.skippedNotesCount},
        {"attachmentsCount", c.attachmentsCount},
        {"skippedAttachmentsCount", c.skippedAttachmentsCount},
        {"skippedOverLimitAttachmentsCount", c.skippedOverLimitAttachmentsCount},
    };
}

void RunReporter::portPrint(const std::string& message, MessageStatus messageStatus,
                            std::optional<RunnerStatus> runnerStatus) const {
    // Debug lines never leave the worker.
    if (messageStatus == MessageStatus::debug) {
        return;
    }
    port_.send(runnerMessage(message, messageStatus, runnerStatus, counters));
}

Value RunReporter::awaitReply(Map request, ReceivePort& replyPort) const {
    // The caller's reply port takes exactly one reply and is closed after it. An empty receive
    // means the port was closed while waiting, which becomes an exception for the run.
    request.set("replyPort", replyPort.sendPort());
    port_.send(request);
    auto reply = replyPort.receive();
    replyPort.close();
    if (!reply) {
        throw std::runtime_error("The worker was ended while it waited for a reply.");
    }
    return std::move(*reply);
}

Map RunReporter::executeFfmpegOnMain(const std::string& command) const {
    ReceivePort replyPort;
    Value reply = awaitReply(Map{{"type", "ffmpeg"}, {"command", command}}, replyPort);
    return reply.as<Map>();
}

std::optional<Bytes> RunReporter::compressWebpOnMain(const Bytes& bytes, int quality) const {
    ReceivePort replyPort;
    Value reply = awaitReply(Map{{"type", "webp_compress"}, {"bytes", bytes}, {"quality", quality}},
                             replyPort);
    // A null reply is the interface's sign that encoding failed.
    if (reply.isNull()) {
        return std::nullopt;
    }
    return reply.as<Bytes>();
}

void RunReporter::sendUsageEvent(const std::string& eventName, bool squashAttachments) const {
    const RunCounters& c = counters;
    // Sends the counters under snake_case names without archivesCount, with squashAttachments as 1
    // or 0; no reply port is sent, so nothing is awaited.
    port_.send(Map{{"type", "analytics"},
                   {"name", eventName},
                   {"parameters", Map{
                                      {"notes_count", c.notesCount},
                                      {"skipped_notes_count", c.skippedNotesCount},
                                      {"attachments_count", c.attachmentsCount},
                                      {"skipped_attachments_count", c.skippedAttachmentsCount},
                                      {"skipped_over_limit_attachments_count",
                                       c.skippedOverLimitAttachmentsCount},
                                      {"squash_attachments", squashAttachments ? 1 : 0},
                                  }}});
}

}  // namespace quillbarge

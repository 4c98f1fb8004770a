#pragma once

// Drives a real upload worker (the product's entry and run) the way the Copy notes
// screen does: sends the start command, serves the worker's "ffmpeg" and
// "webp_compress" jobs with the real FFmpeg runner and WebP encoder, and records every
// message until the worker has ended.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/data/message.h"
#include "platform/worker.h"
#include "tests/support/notion_stand_in.h"

namespace quillbarge::test {

// One line of the run log as the worker sent it.
struct RunLine {
    std::string level;  // "verbose", "info", "error", "critical"
    std::string message;
    std::optional<std::string> runnerStatus;

    bool operator==(const RunLine&) const = default;
};

class UploadRunHarness {
  public:
    UploadRunHarness() = default;
    ~UploadRunHarness();

    // Starts the worker, its run speaking to the Notion API at notionBaseUrl, and sends
    // it the start command with the bundle.
    void start(const UploadDataBundle& bundle, const std::string& notionBaseUrl);
    void send(RunnerCommand command);
    // Kills the worker, as the screen does at the end of a run; its end still comes as a
    // message for runToEnd.
    void kill();

    // Handles messages until `done` says so for the message just recorded, the worker
    // has ended, or the time-out passes (a test failure). True when `done` was met.
    bool runUntil(const std::function<bool(const Map&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Handles messages until the worker has ended.
    void runToEnd(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // Every map received, in order (echoes, RunnerMessages, service requests).
    const std::vector<Map>& messages() const { return messages_; }
    // The RunnerMessages and echoes that carry a level, as lines.
    std::vector<RunLine> lines() const;
    std::vector<std::string> texts() const;
    // The "analytics" requests, in order.
    std::vector<Map> usageEvents() const;
    // The counters of the last RunnerMessage.
    Map lastCounters() const;
    bool ended() const { return ended_; }

  private:
    void handle(Map message);

    ReceivePort ui_;
    SendPort commands_;
    platform::Worker worker_;
    std::vector<Map> messages_;
    bool ended_ = false;
};

// A bundle for a run into the stand-in: under the given shared page (its id written as
// the program takes it from a page address: 32 hexadecimal digits), every kind of note
// selected, no labels selected, 5 s time-out and 3 attempts.
UploadDataBundle standInBundle(const NotionStandIn& stand, const std::string& parentPageId,
                               std::vector<std::string> archives);

// Whether a message is a line with exactly this text.
inline std::function<bool(const Map&)> lineIs(std::string text) {
    return [text](const Map& m) {
        const Value* v = m.find("message");
        return v && v->is<std::string>() && v->as<std::string>() == text;
    };
}

}  // namespace quillbarge::test

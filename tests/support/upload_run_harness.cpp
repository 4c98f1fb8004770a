/*
 * Starts an upload worker and plays the screen's side of the conversation with it. start spawns
 * the worker, waits for the command port it sends first and sends the start command. runUntil then
 * receives each message, lets handle answer "ffmpeg" and "webp_compress" jobs on the reply port
 * they carry, and records every map in messages_. lines, texts, usageEvents and lastCounters only
 * read messages_, so they reflect what has been received so far. Once the exit notice arrives
 * ended_ is true, and runUntil reads nothing more.
 */
#include "tests/support/upload_run_harness.h"

#include <gtest/gtest.h>

#include "engine/runner/upload_run.h"
#include "platform/ffmpeg_runner.h"
#include "platform/webp_encoder.h"

namespace quillbarge::test {

namespace {
// Given to spawn as the worker's exit value; runUntil takes a string message equal to it as the
// worker's end.
const char* const exitedNotice = "worker exited";
}

// Gives the killed worker up to 10 s to stop before the ports it talks to are destroyed with the
// other members.
UploadRunHarness::~UploadRunHarness() {
    if (worker_.valid()) {
        worker_.kill();
        worker_.waitForExit(std::chrono::seconds(10));
    }
}

void UploadRunHarness::start(const UploadDataBundle& bundle, const std::string& notionBaseUrl) {
    // notionBaseUrl is captured by value because the lambda runs inside the worker after start
    // returns.
    worker_ = platform::Worker::spawn<Value>(
        [notionBaseUrl](SendPort port) { isolateEntry(port, notionBaseUrl); }, ui_.sendPort(),
        Value(exitedNotice));
    auto first = ui_.receive(std::chrono::seconds(10));
    // On failure ASSERT_TRUE returns from start, so commands_ stays unset and no start command is
    // sent.
    ASSERT_TRUE(first && first->is<SendPort>()) << "the worker did not send its command port";
    commands_ = first->as<SendPort>();
    commands_.send(Map{{"command", RunnerCommand::start}, {"data", bundle}});
}

void UploadRunHarness::send(RunnerCommand command) {
    commands_.send(Map{{"command", command}});
}

void UploadRunHarness::kill() {
    worker_.kill();
}

// Replies go out before the message is recorded, so a done check in runUntil sees a job that has
// already been answered. Unknown types, and maps without a string "type", are only recorded.
void UploadRunHarness::handle(Map message) {
    const Value* type = message.find("type");
    if (type && type->is<std::string>()) {
        const std::string& job = type->as<std::string>();
        if (job == "ffmpeg") {
            platform::FfmpegResult result =
                platform::FfmpegRunner::initialise().run(message.at("command").as<std::string>());
            message.at("replyPort")
                .as<SendPort>()
                .send(Map{{"returnCode", result.returnCode}, {"logs", result.logs}});
        } else if (job == "webp_compress") {
            auto encoded =
                platform::encodeWebp(message.at("bytes").as<Bytes>(),
                                     static_cast<int>(message.at("quality").as<std::int64_t>()));
            // An empty result from encodeWebp is answered with a null Value instead of bytes.
            message.at("replyPort").as<SendPort>().send(encoded ? Value(*encoded) : Value());
        }
    }
    messages_.push_back(std::move(message));
}

bool UploadRunHarness::runUntil(const std::function<bool(const Map&)>& done,
                                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The deadline is fixed once, so time spent in handle, such as running FFmpeg or encoding,
    // counts against the same time-out.
    while (!ended_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ADD_FAILURE() << "the run did not get there in time";
            return false;
        }
        auto message = ui_.receive(left);
        // An empty receive loops back to the deadline check, which ends the loop once no time is
        // left.
        if (!message) {
            continue;
        }
        if (message->is<std::string>() && message->as<std::string>() == exitedNotice) {
            ended_ = true;
            return false;
        }
        if (!message->is<Map>()) {
            // A non-map message fails the test, but the loop keeps reading.
            ADD_FAILURE() << "the worker sent a " << message->kindName() << ", not a map";
            continue;
        }
        handle(message->as<Map>());
        // done is given messages_.back(), the map just handled. An empty done, as runToEnd passes,
        // is never met.
        if (done && done(messages_.back())) {
            return true;
        }
    }
    return false;
}

void UploadRunHarness::runToEnd(std::chrono::milliseconds timeout) {
    // With no done, this returns only at the worker's end or at the time-out.
    runUntil({}, timeout);
}

std::vector<RunLine> UploadRunHarness::lines() const {
    std::vector<RunLine> out;
    for (const Map& m : messages_) {
        const Value* level = m.find("messageStatus");
        if (!level || level->isNull()) {
            continue;
        }
        // at("message") assumes that every map with a level also carries a message text.
        RunLine line{level->as<std::string>(), m.at("message").as<std::string>(), std::nullopt};
        if (const Value* s = m.find("runnerStatus"); s && !s->isNull()) {
            line.runnerStatus = s->as<std::string>();
        }
        out.push_back(std::move(line));
    }
    return out;
}

std::vector<std::string> UploadRunHarness::texts() const {
    std::vector<std::string> out;
    for (const RunLine& l : lines()) {
        out.push_back(l.message);
    }
    return out;
}

std::vector<Map> UploadRunHarness::usageEvents() const {
    std::vector<Map> out;
    for (const Map& m : messages_) {
        const Value* t = m.find("type");
        // getIf gives null when "type" is not a string, so such maps are skipped.
        if (const std::string* type = t ? t->getIf<std::string>() : nullptr;
            type && *type == "analytics") {
            out.push_back(m);
        }
    }
    return out;
}

// Hyphens are dropped from the page id, so "1234-abcd" becomes "1234abcd". All four selected flags
// are set, with a 5 s time-out and 3 attempts.
UploadDataBundle standInBundle(const NotionStandIn& stand, const std::string& parentPageId,
                               std::vector<std::string> archives) {
    UploadDataBundle b;
    b.platformAccessToken = platform::currentAccessToken();
    b.notionSecret = stand.token();
    for (char c : parentPageId) {
        if (c != '-') {
            b.notionPageId += c;
        }
    }
    b.takeoutArchivePaths = std::move(archives);
    b.selectedPinned = b.selectedArchived = b.selectedTrashed = b.selectedOther = true;
    b.httpTimeoutSeconds = 5;
    b.maxAttempts = 3;
    return b;
}

Map UploadRunHarness::lastCounters() const {
    // Walks from the newest message, so the first map holding "notesCount" is the latest set of
    // counters. An empty map is returned when no map holds it.
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
        if (it->contains("notesCount")) {
            Map counters;
            for (const auto& [key, value] : *it) {
                // A key must be longer than five characters, so "notesCount" is copied but a key
                // that is exactly "Count" is not.
                if (key.size() > 5 && key.compare(key.size() - 5, 5, "Count") == 0) {
                    counters.set(key, value);
                }
            }
            return counters;
        }
    }
    return {};
}

}  // namespace quillbarge::test

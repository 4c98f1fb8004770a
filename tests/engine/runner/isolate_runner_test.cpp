/*
 * Drives an upload worker through its command protocol from the user-interface side. It also
 * checks the reporter's messages, the service requests a run makes to the user-interface thread,
 * and the enumerations' text forms. UploadWorkerProtocol spawns a worker around a scripted run,
 * takes the command port the worker sends first, then sends commands and reads echoes from ui_.
 * ServiceRequests runs a body with a RunReporter on a worker thread and answers each request
 * through the reply port that request carries. In UploadWorkerProtocol the worker's end shows up
 * on ui_ as the text "exited", so a test can check that nothing came before it.
 */
#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/runner/isolate_runner.h"
#include "platform/worker.h"

namespace quillbarge {
namespace {

using namespace std::chrono_literals;

// Starts an upload worker with a scripted run and plays the user interface's side.
class UploadWorkerProtocol : public ::testing::Test {
  protected:
    // The third argument to spawn is what ui_ receives when the worker ends. Commands can only be
    // sent once the command port has arrived, so every test calls this before any send.
    void startWorker(UploadRun run) {
        worker_ = platform::Worker::spawn<Value>([run](SendPort port) { isolateEntry(port, run); },
                                                 ui_.sendPort(), Value("exited"));
        auto first = ui_.receive(5s);
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->is<SendPort>()) << "the first message must be the command port";
        commands_ = first->as<SendPort>();
    }
    // Kills even a worker whose run has already returned, then requires the exit within five
    // seconds, so no worker outlives its test.
    void TearDown() override {
        worker_.kill();
        ASSERT_TRUE(worker_.waitForExit(5s));
    }

    // A bare command carries no "data" key; only start sends a bundle with it.
    void send(RunnerCommand c) { commands_.send(Map{{"command", c}}); }
    void start(UploadDataBundle bundle = {}) {
        commands_.send(Map{{"command", RunnerCommand::start}, {"data", std::move(bundle)}});
    }
    // Waits up to five seconds. On silence it records a failure and returns an empty Map, so the
    // test goes on to failing checks instead of blocking.
    Map next() {
        auto m = ui_.receive(5s);
        EXPECT_TRUE(m) << "no message from the worker";
        return m ? m->as<Map>() : Map{};
    }
    // The run's own line about a pause may come before or after later echoes, as the
    // run's thread happens to be scheduled.
    Map nextSkippingPauseLine() {
        Map m = next();
        // Only lines whose text is exactly "run sees pause" are dropped; any other message is
        // returned at once.
        while (m.contains("message") && m.at("message") == Value("run sees pause")) {
            m = next();
        }
        return m;
    }
    // A message that does arrive within d is consumed and lost to later reads.
    bool silentFor(std::chrono::milliseconds d) { return !ui_.receive(d).has_value(); }

    ReceivePort ui_;
    SendPort commands_;
    platform::Worker worker_;
};

// A run that waits until it is cancelled, as a long walk would.
void waitForCancel(const UploadDataBundle&, const SendPort& port,
                   const std::function<bool()>& isPaused,
                   const std::function<bool()>& isCancelled) {
    // The signature matches the run type that startWorker takes: bundle, port, then the pause and
    // cancel flags.
    RunReporter reporter(port);
    // Never reset on resume, so one run reports at most one pause line however often it is paused.
    bool reportedPause = false;
    // Polls both flags every 5 ms and leaves only on cancel, so this run never ends by itself.
    while (!isCancelled()) {
        if (isPaused() && !reportedPause) {
            reporter.portPrint("run sees pause", MessageStatus::verbose);
            reportedPause = true;
        }
        platform::thisWorker::sleepFor(5ms);
    }
    // Returning after this line ends the worker, which is why the cancel tests see "exited"
    // afterwards.
    reporter.portPrint("run sees cancel", MessageStatus::info, RunnerStatus::idle);
}

TEST_F(UploadWorkerProtocol, RunningIsEchoedOnlyAfterStart) {
    startWorker(waitForCancel);
    // Not even a status is sent before start arrives.
    EXPECT_TRUE(silentFor(100ms));
    start();
    Map echo = next();
    // The start echo has exactly one key, unlike the three-key echoes of pause, resume and cancel.
    EXPECT_EQ(echo, (Map{{"runnerStatus", "running"}}));
}

TEST_F(UploadWorkerProtocol, PauseResumeAndCancelAreEchoedWithTheirKeysInOrder) {
    startWorker(waitForCancel);
    start();
    // Discards the running echo of start.
    next();
    // keys() is compared as a vector, so the order of the keys counts as well as their set.
    const std::vector<std::string> keys{"runnerStatus", "messageStatus", "message"};
    struct Row {
        RunnerCommand command;
        std::string status;
        std::string message;
    };
    // The rows run in this order because resume only makes sense after pause, and cancel ends the
    // run.
    for (const Row& row : {Row{RunnerCommand::pause, "paused", "Upload paused by user."},
                           Row{RunnerCommand::resume, "running", "Upload resuming..."},
                           Row{RunnerCommand::cancel, "cancelled", "Upload canceled by user."}}) {
        send(row.command);
        Map echo = nextSkippingPauseLine();
        EXPECT_EQ(echo.keys(), keys);
        EXPECT_EQ(echo.at("runnerStatus").as<std::string>(), row.status);
        EXPECT_EQ(echo.at("messageStatus").as<std::string>(), "info");
        EXPECT_EQ(echo.at("message").as<std::string>(), row.message);
    }
    // The run's closing line is expected only after the cancel echo.
    EXPECT_EQ(nextSkippingPauseLine().at("message").as<std::string>(), "run sees cancel");
}

TEST_F(UploadWorkerProtocol, PauseReachesTheRunAndAResumeAfterCancelIsNeverReceived) {
    startWorker(waitForCancel);
    start();
    next();
    send(RunnerCommand::pause);
    // With nothing else sent, the pause line is expected directly after the paused echo, so the
    // plain next() is used here.
    EXPECT_EQ(next().at("runnerStatus").as<std::string>(), "paused");
    EXPECT_EQ(next().at("message").as<std::string>(), "run sees pause");
    send(RunnerCommand::cancel);
    // Sent after cancel. The run then returns, and the worker ends before any resume echo.
    send(RunnerCommand::resume);
    EXPECT_EQ(next().at("runnerStatus").as<std::string>(), "cancelled");
    EXPECT_EQ(next().at("message").as<std::string>(), "run sees cancel");
    // The -> assumes some message arrives; the check is that "exited" is the next one.
    EXPECT_EQ(ui_.receive(5s)->as<std::string>(), "exited");  // no resume echo before it
}

TEST_F(UploadWorkerProtocol, MessagesThatAreNotCommandsAreIgnored) {
    startWorker(waitForCancel);
    // Each of these five messages is a form the worker does not act on: bare text, a command given
    // as text, a command given as a number, a wrong key, and start without its "data".
    commands_.send(Value("start"));
    commands_.send(Map{{"command", "start"}});
    commands_.send(Map{{"command", 0}});
    commands_.send(Map{{"other", RunnerCommand::pause}});
    commands_.send(Map{{"command", RunnerCommand::start}});  // no bundle
    EXPECT_TRUE(silentFor(200ms));
    // Pause is echoed even though no run was ever started.
    send(RunnerCommand::pause);  // the worker still serves commands
    EXPECT_EQ(next().at("runnerStatus").as<std::string>(), "paused");
}

TEST_F(UploadWorkerProtocol, TheRunGetsTheBundleAndTheWorkerEndsWithTheRun) {
    UploadDataBundle bundle;
    bundle.notionPageId = "0123456789abcdef0123456789abcdef";
    bundle.maxAttempts = 7;
    // This run returns at once, so the worker ends without any cancel.
    startWorker([](const UploadDataBundle& b, const SendPort& port, auto&, auto&) {
        RunReporter reporter(port);
        // The default status is used, so the line is sent; the test reads it by its "message" key.
        reporter.portPrint(b.notionPageId + " " + std::to_string(b.maxAttempts));
    });
    start(bundle);
    // Skips the running echo of start.
    next();
    EXPECT_EQ(next().at("message").as<std::string>(), "0123456789abcdef0123456789abcdef 7");
    EXPECT_EQ(ui_.receive(5s)->as<std::string>(), "exited");
}

TEST(PortPrint, DebugSendsNothingEvenWithAStatus) {
    ReceivePort ui;
    RunReporter reporter(ui.sendPort());
    // The debug level suppresses the message even when a runner status comes with it.
    reporter.portPrint("hidden", MessageStatus::debug, RunnerStatus::idle);
    reporter.portPrint("hidden too", MessageStatus::debug);
    EXPECT_FALSE(ui.receive(50ms).has_value());
}

TEST(PortPrint, RunnerMessageHasItsNineKeysInOrder) {
    ReceivePort ui;
    RunReporter reporter(ui.sendPort());
    reporter.counters.archivesCount = 1;
    reporter.counters.notesCount = 2;
    reporter.counters.skippedNotesCount = 3;
    reporter.counters.attachmentsCount = 4;
    reporter.counters.skippedAttachmentsCount = 5;
    reporter.counters.skippedOverLimitAttachmentsCount = 6;
    // Without arguments the message status is info and runnerStatus is null. The six counters go
    // into every message.
    reporter.portPrint("plain");
    reporter.portPrint("done", MessageStatus::critical, RunnerStatus::completed);
    Map plain = ui.receive(1s)->as<Map>();
    Map done = ui.receive(1s)->as<Map>();
    EXPECT_EQ(plain, (Map{{"message", "plain"},
                          {"messageStatus", "info"},
                          {"runnerStatus", nullptr},
                          {"archivesCount", 1},
                          {"notesCount", 2},
                          {"skippedNotesCount", 3},
                          {"attachmentsCount", 4},
                          {"skippedAttachmentsCount", 5},
                          {"skippedOverLimitAttachmentsCount", 6}}));
    // A status-bearing message keeps the same nine keys in the same order.
    EXPECT_EQ(done.keys(), plain.keys());
    EXPECT_EQ(done.at("messageStatus").as<std::string>(), "critical");
    EXPECT_EQ(done.at("runnerStatus").as<std::string>(), "completed");
}

// Plays the user-interface side of one service job: answers the request with `reply`.
struct ServiceJob {
    Map request;
    // The reply goes to the port inside the request, not to the worker's own port, so each call
    // waits on its own channel.
    void answer(const Value& reply) { request.at("replyPort").as<SendPort>().send(reply); }
};

// Runs a body that issues service requests from a worker, and plays the side that answers them.
class ServiceRequests : public ::testing::Test {
  protected:
    // Runs `body` on a worker thread with a reporter, and gives back what it reported.
    void runInWorker(std::function<void(RunReporter&)> body) {
        worker_ = platform::Worker::spawn<Value>(
            [body](SendPort port) {
                RunReporter reporter(port);
                try {
                    body(reporter);
                } catch (const std::exception& e) {
                    // An exception leaving the body arrives as {"failed": text}. This is how a
                    // test sees an uncaught TypeError.
                    port.send(Map{{"failed", std::string(e.what())}});
                }
            },
            ui_.sendPort());
    }
    // There is no kill, because each body ends on its own once its requests are answered. Waiting
    // for the exit is itself a check.
    void TearDown() override { ASSERT_TRUE(worker_.waitForExit(5s)); }
    // The -> assumes a message arrives within five seconds.
    ServiceJob nextJob() { return ServiceJob{ui_.receive(5s)->as<Map>()}; }
    Map nextMap() { return ui_.receive(5s)->as<Map>(); }

    ReceivePort ui_;
    platform::Worker worker_;
};

TEST_F(ServiceRequests, FfmpegRoundTripsThroughItsReplyPort) {
    runInWorker([](RunReporter& r) {
        // The command text is passed verbatim, quotes and spaces included.
        Map reply = r.executeFfmpegOnMain("-i \"a b.3gp\" -y \"out.m4a\"");
        r.port().send(Map{{"got", reply}});
    });
    ServiceJob job = nextJob();
    EXPECT_EQ(job.request.keys(), (std::vector<std::string>{"type", "command", "replyPort"}));
    EXPECT_EQ(job.request.at("type").as<std::string>(), "ffmpeg");
    EXPECT_EQ(job.request.at("command").as<std::string>(), "-i \"a b.3gp\" -y \"out.m4a\"");
    job.answer(Map{{"returnCode", 0}, {"logs", ""}});
    // The reply Map reaches the caller unchanged.
    EXPECT_EQ(nextMap().at("got"), Value(Map{{"returnCode", 0}, {"logs", ""}}));
}

TEST_F(ServiceRequests, WebpRoundTripsBytesOrNull) {
    runInWorker([](RunReporter& r) {
        // Each call blocks until it is answered, so the second request only appears after the
        // first reply.
        auto first = r.compressWebpOnMain(Bytes{1, 2, 3}, 50);
        auto second = r.compressWebpOnMain(Bytes{4}, 24);
        r.port().send(Map{{"first", first ? Value(*first) : Value()},
                          {"second", second ? Value(*second) : Value()}});
    });
    ServiceJob job = nextJob();
    EXPECT_EQ(job.request.keys(),
              (std::vector<std::string>{"type", "bytes", "quality", "replyPort"}));
    EXPECT_EQ(job.request.at("type").as<std::string>(), "webp_compress");
    EXPECT_EQ(job.request.at("bytes").as<Bytes>(), (Bytes{1, 2, 3}));
    EXPECT_EQ(job.request.at("quality").as<std::int64_t>(), 50);
    job.answer(Bytes{9, 9});
    // A null reply becomes an empty optional, which the body sends on as null.
    nextJob().answer(nullptr);
    Map result = nextMap();
    EXPECT_EQ(result.at("first").as<Bytes>(), (Bytes{9, 9}));
    EXPECT_TRUE(result.at("second").isNull());
}

TEST_F(ServiceRequests, AReplyOfTheWrongKindFailsTheWaitingCallWithATypeError) {
    runInWorker([](RunReporter& r) {
        try {
            // A text reply where a Map is expected throws a TypeError whose text contains
            // "TypeError". It is caught here and reported under "ffmpeg".
            r.executeFfmpegOnMain("-version");
        } catch (const TypeError& e) {
            r.port().send(Map{{"ffmpeg", std::string(e.what())}});
        }
        // This call expects bytes or null. The integer reply throws, the exception is not caught
        // here, and runInWorker reports it under "failed".
        r.compressWebpOnMain(Bytes{1}, 10);
    });
    nextJob().answer(Value("not a map"));
    EXPECT_NE(nextMap().at("ffmpeg").as<std::string>().find("TypeError"), std::string::npos);
    nextJob().answer(Value(7));
    EXPECT_NE(nextMap().at("failed").as<std::string>().find("TypeError"), std::string::npos);
}

TEST_F(ServiceRequests, AnalyticsCarriesTheCountersAndTheSquashFlag) {
    runInWorker([](RunReporter& r) {
        r.counters.notesCount = 10;
        r.counters.skippedNotesCount = 1;
        r.counters.attachmentsCount = 4;
        r.counters.skippedAttachmentsCount = 2;
        r.counters.skippedOverLimitAttachmentsCount = 1;
        // Events are sent without a reply port and return without waiting, so the test answers
        // nothing.
        r.sendUsageEvent("notes_batch_uploaded", false);
        r.sendUsageEvent("notes_batch_failed", true);
    });
    Map off = nextMap();
    Map on = nextMap();
    // The counters appear under snake_case names, and archivesCount is not among them. The squash
    // flag is sent as 0 or 1.
    EXPECT_EQ(off, (Map{{"type", "analytics"},
                        {"name", "notes_batch_uploaded"},
                        {"parameters", Map{{"notes_count", 10},
                                           {"skipped_notes_count", 1},
                                           {"attachments_count", 4},
                                           {"skipped_attachments_count", 2},
                                           {"skipped_over_limit_attachments_count", 1},
                                           {"squash_attachments", 0}}}}));
    EXPECT_EQ(on.at("name").as<std::string>(), "notes_batch_failed");
    EXPECT_EQ(on.at("parameters").as<Map>().at("squash_attachments").as<std::int64_t>(), 1);
}

TEST(Enumerations, TextFormsAndLookupByName) {
    // The text form is the enum's name, a dot, then the member.
    EXPECT_EQ(textForm(RunnerCommand::resume), "RunnerCommand.resume");
    EXPECT_EQ(textForm(RunnerStatus::cancelled), "RunnerStatus.cancelled");
    EXPECT_EQ(textForm(MessageStatus::verbose), "MessageStatus.verbose");
    EXPECT_EQ(runnerStatusByName("completed"), RunnerStatus::completed);
    EXPECT_EQ(messageStatusByName("critical"), MessageStatus::critical);
    EXPECT_EQ(runnerCommandByName("cancel"), RunnerCommand::cancel);
    // Lookups match names exactly, so a capitalised or unknown name gives an empty optional.
    EXPECT_FALSE(runnerStatusByName("Running").has_value());
    EXPECT_FALSE(messageStatusByName("warning").has_value());
    // The underlying value of completed is 3.
    EXPECT_EQ(static_cast<int>(RunnerStatus::completed), 3);
}

}  // namespace
}  // namespace quillbarge

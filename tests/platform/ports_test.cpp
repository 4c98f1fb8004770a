/*
 * Tests for the message ports and workers. A ReceivePort hands out SendPorts, and values sent
 * through them queue in order until received with a timeout. Closing the port makes later sends
 * return false. The Worker tests spawn a body that gets a SendPort to the test's port, plus an
 * optional value that arrives when the worker ends. They check that kill returns at once, cuts off
 * the worker's sends, ports and sleeps, and that waitForExit sees the end. The last test hooks a
 * port to a Qt event loop and checks that delivery happens on the loop's thread and stops once the
 * port is closed.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "engine/data/message.h"
#include "platform/port_listener.h"
#include "platform/worker.h"

namespace quillbarge {
namespace {

using namespace std::chrono_literals;

TEST(Ports, MessagesFromOneSenderArriveInOrder) {
    ReceivePort port;
    SendPort out = port.sendPort();
    // The lambda captures its own SendPort, so a handle used from another thread still reaches the
    // same queue as the receiver.
    std::thread sender([out] {
        for (int i = 0; i < 1000; ++i) {
            out.send(Value(i));
        }
    });
    for (int i = 0; i < 1000; ++i) {
        // The 5 s timeout keeps a lost message from hanging the test, because an empty optional
        // fails the assertion instead.
        auto m = port.receive(5s);
        ASSERT_TRUE(m);
        ASSERT_EQ(m->as<std::int64_t>(), i);
    }
    sender.join();
}

TEST(Ports, ReceiverGetsACopyOfTheSentValue) {
    ReceivePort port;
    Bytes buffer{1, 2, 3};
    Map map{{"bytes", buffer}, {"list", List{Value("a")}}};
    port.sendPort().send(map);
    // Both source variables change after the send, so the expectation of {1, 2, 3} holds only if
    // the message was cut loose from them at send time.
    buffer[0] = 9;
    map.set("bytes", Bytes{7});
    auto m = port.receive(1s);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->as<Map>().at("bytes").as<Bytes>(), (Bytes{1, 2, 3}));
}

TEST(Ports, ClosedPortDropsLaterSends) {
    ReceivePort port;
    SendPort out = port.sendPort();
    EXPECT_TRUE(out.send(Value(1)));
    port.close();
    EXPECT_FALSE(out.send(Value(2)));
    // Value 1 was queued before the close, yet nothing comes out, so close also discards messages
    // that were still waiting.
    EXPECT_FALSE(port.receive(50ms).has_value());
    EXPECT_TRUE(port.isClosed());
}

TEST(Ports, ValueKindsRoundTrip) {
    ReceivePort port;
    ReceivePort other;
    UploadDataBundle bundle;
    bundle.notionPageId = "0123456789abcdef0123456789abcdef";
    bundle.attachmentIndex["a.png"] = "/tmp/x.zip";
    // One entry of each value kind, including a live SendPort, a command enum and a struct, so the
    // whole map can be compared after the trip.
    Map sent{{"text", "t"},
             {"int", std::int64_t{1} << 40},
             {"bool", true},
             {"null", nullptr},
             {"set", IntSet{3, 1, 2}},
             {"bytes", Bytes{0, 255}},
             {"port", other.sendPort()},
             {"command", RunnerCommand::pause},
             {"data", bundle}};
    port.sendPort().send(sent);
    auto got = port.receive(1s);
    ASSERT_TRUE(got);
    const Map& m = got->as<Map>();
    EXPECT_EQ(m, sent);
    // Key order is checked on its own, since map equality alone would not show whether the order
    // survived.
    EXPECT_EQ(m.keys(), sent.keys());
    EXPECT_EQ(m.at("command").as<RunnerCommand>(), RunnerCommand::pause);
    EXPECT_EQ(m.at("data").as<UploadDataBundle>().attachmentIndex.at("a.png"), "/tmp/x.zip");
    // The port inside the message still reaches its receive port.
    m.at("port").as<SendPort>().send(Value("hello"));
    EXPECT_EQ(other.receive(1s)->as<std::string>(), "hello");
    // as<T> on the wrong kind throws TypeError rather than converting the value.
    EXPECT_THROW(m.at("text").as<std::int64_t>(), TypeError);
}

TEST(Worker, KillEndsABlockedReceiveWithoutWaitingAndDropsLaterSends) {
    ReceivePort ui;
    std::atomic<bool> handledAfterKill{false};
    std::atomic<bool> killed{false};
    // The third argument is sent to ui when the worker ends, which is why the last receive expects
    // "exited".
    auto worker = platform::Worker::spawn<Value>(
        [&](SendPort port) {
            ReceivePort commands;
            // The worker hands back the port of a queue it owns, so the test has a handle that
            // kill should cut off.
            port.send(Value(commands.sendPort()));
            // Receive without a timeout blocks until the port gives nothing. Only the kill ends
            // this loop.
            while (auto m = commands.receive()) {
                if (killed) {
                    handledAfterKill = true;
                }
            }
            // Dropped: this worker has been killed.
            port.send(Value("after kill"));
        },
        ui.sendPort(), Value("exited"));
    auto first = ui.receive(5s);
    ASSERT_TRUE(first && first->is<SendPort>());
    SendPort commands = first->as<SendPort>();

    QElapsedTimer timer;
    timer.start();
    // The flag is set before the kill, so any message the loop still handles afterwards shows up
    // in handledAfterKill.
    killed = true;
    worker.kill();
    EXPECT_LT(timer.elapsed(), 100);  // the kill returns at once
    // Ports made inside a killed worker are closed, so a send to them returns false.
    EXPECT_FALSE(commands.send(Value("late")));
    ASSERT_TRUE(worker.waitForExit(5s));
    EXPECT_FALSE(handledAfterKill);
    auto next = ui.receive(1s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->as<std::string>(), "exited");  // the exit notice, not "after kill"
}

TEST(Worker, KillDoesNotWaitForABusyWorker) {
    ReceivePort ui;
    std::atomic<bool> release{false};
    auto worker = platform::Worker::spawn<Value>(
        [&](SendPort port) {
            port.send(Value("started"));
            // This loop neither receives nor sleeps through the platform calls, so kill has
            // nothing to interrupt and the worker stays alive until release is set.
            while (!release) {
                std::this_thread::sleep_for(5ms);
            }
            port.send(Value("too late"));
        },
        ui.sendPort());
    ASSERT_TRUE(ui.receive(5s));
    QElapsedTimer timer;
    timer.start();
    worker.kill();
    EXPECT_LT(timer.elapsed(), 100);
    EXPECT_FALSE(worker.exited());
    release = true;
    ASSERT_TRUE(worker.waitForExit(5s));
    // Neither "too late" nor any exit notice may arrive, because spawn was given no exit value and
    // sends after the kill are dropped.
    EXPECT_FALSE(ui.receive(100ms).has_value());
}

TEST(Worker, KillEndsASleepAndReachesThreadsOfTheWorker) {
    ReceivePort ui;
    auto worker = platform::Worker::spawn<Value>(
        [](SendPort port) {
            // A thread started through thisWorker belongs to the worker. Without the kill, the 60
            // s sleep would delay waitForExit well past its 5 s bound.
            auto t = platform::thisWorker::startThread([port] {
                port.send(Value("sleeping"));
                bool slept = platform::thisWorker::sleepFor(60s);
                port.send(Value(slept));
            });
            t.join();
        },
        ui.sendPort());
    ASSERT_EQ(ui.receive(5s)->as<std::string>(), "sleeping");
    worker.kill();
    EXPECT_TRUE(worker.waitForExit(5s));
    // The send of the sleep's result after the kill is dropped, so the queue stays empty.
    EXPECT_FALSE(ui.receive(100ms).has_value());
}

TEST(EventLoopDelivery, HandlesMessagesOnTheLoopInOrderAndStopsWhenClosed) {
    int argc = 0;
    // The application object provides the event loop that delivery needs. argc is zero and argv
    // null, since no arguments are parsed.
    QCoreApplication app(argc, nullptr);
    QObject context;
    ReceivePort port;
    SendPort out = port.sendPort();
    // A message queued before the listener attaches must still be handled, and handled first.
    out.send(Value(0));  // waiting before the listener starts
    std::vector<std::int64_t> seen;
    const auto uiThread = std::this_thread::get_id();
    bool offThread = false;
    platform::listenOnEventLoop<Value>(port, &context, [&](Value v) {
        offThread |= std::this_thread::get_id() != uiThread;
        seen.push_back(v.as<std::int64_t>());
        if (seen.size() == 3) {
            // Closing inside the handler after the third value stops delivery, so values 3 to 9
            // from the sender thread are never seen.
            port.close();
        }
    });
    std::thread sender([out] {
        for (int i = 1; i < 10; ++i) {
            out.send(Value(i));
        }
    });
    sender.join();
    QElapsedTimer timer;
    timer.start();
    // Delivery happens only while the loop runs, so the loop is pumped for 300 ms in 10 ms slices.
    while (timer.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_FALSE(offThread);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 1, 2}));
}

}  // namespace
}  // namespace quillbarge

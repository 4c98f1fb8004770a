#include "platform/background_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QCoreApplication>

#include "platform/ports.h"
#include "platform/worker.h"

namespace quillbarge::platform {
namespace {

using namespace std::chrono_literals;

// Ends its thread once stopped; `stopped` tells that the stop reached the body.
void waitForStop(std::stop_token stop, std::atomic<int>& stopped) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait(lock, stop, [] { return false; });
    ++stopped;
}

// Starts from none, whatever earlier tests of this process left.
class BackgroundThreadsTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(BackgroundThreads::endAll(10s)); }
};

TEST_F(BackgroundThreadsTest, EndAllStopsEveryThreadAndWaitsForIt) {
    std::atomic<int> stopped{0};
    for (int i = 0; i < 3; ++i) {
        BackgroundThreads::start([&stopped](std::stop_token stop) { waitForStop(stop, stopped); });
    }
    EXPECT_EQ(BackgroundThreads::count(), 3u);
    EXPECT_TRUE(BackgroundThreads::endAll(10s));
    EXPECT_EQ(stopped, 3) << "each body saw its stop before endAll returned";
    EXPECT_EQ(BackgroundThreads::count(), 0u);
}

TEST_F(BackgroundThreadsTest, TheWaitIsBoundedAndALaterCallWaitsForWhatWasLeft) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    BackgroundThreads::start([&](std::stop_token) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    EXPECT_FALSE(BackgroundThreads::endAll(50ms));
    EXPECT_EQ(BackgroundThreads::count(), 1u);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    EXPECT_TRUE(BackgroundThreads::endAll(10s));
    EXPECT_EQ(BackgroundThreads::count(), 0u);
}

// Nobody ended them: the application object does, before it is gone. A worker is killed
// on the way (its receive ends), a plain thread sees its stop.
TEST_F(BackgroundThreadsTest, TheApplicationObjectEndsWhatIsLeftBeforeItGoes) {
    std::atomic<int> stopped{0};
    std::atomic<bool> workerReceiveEnded{false};
    ReceivePort<int> port;
    Worker worker;
    {
        int argc = 0;
        QCoreApplication app(argc, nullptr);
        BackgroundThreads::start([&stopped](std::stop_token stop) { waitForStop(stop, stopped); });
        worker = Worker::spawn<int>(
            [&workerReceiveEnded](SendPort<int> out) {
                ReceivePort<int> commands;
                out.send(1);
                // Nothing is ever sent here: only a kill ends the wait.
                EXPECT_FALSE(commands.receive().has_value());
                workerReceiveEnded = true;
            },
            port.sendPort());
        ASSERT_EQ(port.receive(10s), std::optional<int>(1));
        EXPECT_EQ(BackgroundThreads::count(), 2u);
    }
    EXPECT_EQ(BackgroundThreads::count(), 0u);
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(workerReceiveEnded);
    EXPECT_TRUE(worker.exited());
}

}  // namespace
}  // namespace quillbarge::platform

/*
 * Runs a squash inside a platform worker and kills that worker at the moment the squash logs a
 * line that starts with a given prefix. The worker's log function records every line into state
 * shared with the caller and, at the first matching line, fulfils a promise and then sleeps, so
 * the squash is held at that step. The calling thread waits on the promise, checks that the line
 * came, kills the worker and waits for it to exit. The worker's catch blocks record how the squash
 * ended, and the caller returns a copy of the outcome taken under the mutex.
 */
#include "tests/support/killed_squash.h"

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "engine/helpers/errors.h"
#include "platform/worker.h"

namespace quillbarge::test {

KilledSquash squashKilledAt(const std::string& killAt,
                            std::function<Bytes(const LogFunction& log)> squash) {
    using namespace std::chrono_literals;
    // Shared with the worker, which could outlive this call if it failed to end.
    struct Shared {
        std::mutex mutex;
        KilledSquash outcome;
        std::promise<void> reached;
        bool signalled = false;
    };
    auto shared = std::make_shared<Shared>();
    std::future<void> reached = shared->reached.get_future();
    platform::ReceivePort<int> exits;
    const platform::Worker worker = platform::Worker::spawn<int>(
        [shared, killAt, squash = std::move(squash)](platform::SendPort<int>) {
            const LogFunction log = [&](const std::string& text, MessageStatus level) {
                bool wait = false;
                {
                    std::lock_guard lock(shared->mutex);
                    shared->outcome.lines.push_back({level, text});
                    if (!shared->signalled && text.starts_with(killAt)) {
                        shared->signalled = true;
                        wait = true;
                    }
                }
                if (wait) {
                    shared->reached.set_value();
                    // Returns once the worker is killed.
                    platform::thisWorker::sleepFor(10min);
                }
            };
            std::string end;
            bool stopped = false;
            try {
                squash(log);
                end = "a result";
            } catch (const SquashStopped&) {
                stopped = true;
            } catch (const std::exception& e) {
                end = e.what();
            }
            std::lock_guard lock(shared->mutex);
            shared->outcome.stopped = stopped;
            shared->outcome.otherEnd = end;
            // When the squash returns or throws before any matching line, the promise is still set
            // here so the caller stops waiting at once instead of after sixty seconds; `signalled`
            // stays false, so the caller's check fails the test.
            if (!shared->signalled) {
                shared->reached.set_value();  // the squash ended without the line
            }
        },
        exits.sendPort());
    EXPECT_EQ(reached.wait_for(60s), std::future_status::ready);
    {
        std::lock_guard lock(shared->mutex);
        EXPECT_TRUE(shared->signalled) << "no line starting with \"" << killAt << "\"";
    }
    worker.kill();
    EXPECT_TRUE(worker.waitForExit(60s)) << "the killed squash did not end";
    std::lock_guard lock(shared->mutex);
    return shared->outcome;
}

}  // namespace quillbarge::test

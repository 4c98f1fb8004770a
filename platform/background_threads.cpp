#include "platform/background_threads.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>

namespace quillbarge::platform {

namespace {

struct Entry {
    std::jthread thread;
    bool done = false;  // the body has returned; joining now takes no time
};

struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    std::list<std::shared_ptr<Entry>> entries;
    // An endAll is waiting: threads started meanwhile are asked to stop at once.
    bool ending = false;
    // The safety net is registered with the current QCoreApplication.
    bool postRoutineAdded = false;
    // One endAll at a time.
    std::mutex endMutex;
};

// Never destroyed: threads may still report here while the process's statics go.
Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

// Takes the threads whose bodies have returned out of the list; the caller joins them
// after letting go of the lock.
std::vector<std::jthread> takeFinishedLocked(Registry& r) {
    std::vector<std::jthread> finished;
    for (auto it = r.entries.begin(); it != r.entries.end();) {
        if ((*it)->done) {
            finished.push_back(std::move((*it)->thread));
            it = r.entries.erase(it);
        } else {
            ++it;
        }
    }
    return finished;
}

void joinAll(std::vector<std::jthread>& threads) {
    for (std::jthread& thread : threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

// Runs while the QCoreApplication is destroyed (before its objects go), for threads
// that nobody ended before.
void endAtApplicationExit() {
    {
        std::lock_guard lock(registry().mutex);
        registry().postRoutineAdded = false;
    }
    endBackgroundThreads();
}

}  // namespace

void BackgroundThreads::start(std::function<void(std::stop_token)> body) {
    Registry& r = registry();
    std::vector<std::jthread> finished;
    {
        std::lock_guard lock(r.mutex);
        finished = takeFinishedLocked(r);
        auto entry = std::make_shared<Entry>();
        Entry* raw = entry.get();
        // The entry is in the list before its thread can report, and the thread object
        // is only moved out (to be joined) once done is set, under the lock.
        entry->thread = std::jthread([raw, body = std::move(body)](std::stop_token token) mutable {
            try {
                body(std::move(token));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "A background thread ended with a failure: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "A background thread ended with a failure.\n");
            }
            // What the body holds goes before the thread counts as done.
            body = nullptr;
            Registry& reg = registry();
            {
                std::lock_guard doneLock(reg.mutex);
                raw->done = true;
            }
            reg.ended.notify_all();
        });
        if (r.ending) {
            entry->thread.request_stop();
        }
        r.entries.push_back(std::move(entry));
        if (!r.postRoutineAdded && QCoreApplication::instance()) {
            r.postRoutineAdded = true;
            qAddPostRoutine(endAtApplicationExit);
        }
    }
    joinAll(finished);
}

bool BackgroundThreads::endAll(std::chrono::milliseconds limit) {
    Registry& r = registry();
    std::lock_guard serial(r.endMutex);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(r.mutex);
    r.ending = true;
    for (const auto& entry : r.entries) {
        entry->thread.request_stop();
    }
    const bool all = r.ended.wait_until(lock, deadline, [&r] {
        for (const auto& entry : r.entries) {
            if (!entry->done) {
                return false;
            }
        }
        return true;
    });
    r.ending = false;
    std::vector<std::jthread> finished = takeFinishedLocked(r);
    lock.unlock();
    joinAll(finished);
    return all;
}

std::size_t BackgroundThreads::count() {
    std::lock_guard lock(registry().mutex);
    return registry().entries.size();
}

void endBackgroundThreads() {
    using namespace std::chrono_literals;
    if (!BackgroundThreads::endAll(10s)) {
        std::fprintf(stderr,
                     "%zu background thread(s) did not end within ten seconds; the program ends "
                     "without waiting for them.\n",
                     BackgroundThreads::count());
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

}  // namespace quillbarge::platform

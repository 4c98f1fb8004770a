#pragma once

// Internal: what a worker's threads share so that a kill reaches every port and wait
// inside the worker. Code outside platform/ uses worker.h.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillbarge::platform::detail {

// Anything a kill must close (the channels of a worker's receive ports).
class Closable {
  public:
    virtual ~Closable() = default;
    virtual void close() = 0;
};

class WorkerContext {
  public:
    bool killed() const { return killed_.load(std::memory_order_acquire); }

    void kill() {
        std::vector<std::weak_ptr<Closable>> owned;
        {
            std::lock_guard lock(mutex_);
            if (killed_.exchange(true, std::memory_order_acq_rel)) {
                return;
            }
            owned.swap(owned_);
        }
        wake_.notify_all();
        for (auto& weak : owned) {
            if (auto c = weak.lock()) {
                c->close();
            }
        }
    }

    void adopt(const std::shared_ptr<Closable>& c) {
        std::lock_guard lock(mutex_);
        if (killed()) {
            c->close();
            return;
        }
        std::erase_if(owned_, [](const auto& w) { return w.expired(); });
        owned_.push_back(c);
    }

    // Waits for the duration; false when the worker was killed before or meanwhile.
    bool sleepFor(std::chrono::milliseconds d) {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, d, [this] { return killed(); });
    }

    void markExited() {
        {
            std::lock_guard lock(mutex_);
            exited_ = true;
        }
        exitedCv_.notify_all();
    }
    bool waitForExit(std::chrono::milliseconds d) {
        std::unique_lock lock(mutex_);
        return exitedCv_.wait_for(lock, d, [this] { return exited_; });
    }
    bool exited() {
        std::lock_guard lock(mutex_);
        return exited_;
    }

    // The context of the calling thread: null outside workers.
    static std::shared_ptr<WorkerContext>& current() {
        thread_local std::shared_ptr<WorkerContext> ctx;
        return ctx;
    }

  private:
    std::atomic<bool> killed_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable exitedCv_;
    bool exited_ = false;
    std::vector<std::weak_ptr<Closable>> owned_;
};

}  // namespace quillbarge::platform::detail

#pragma once

// Message ports. A ReceivePort is the receiving end that its owner listens on; a
// SendPort is a copyable, thread-safe handle to it that may be sent inside messages.
// Messages from one sender to one port arrive in the order they were sent. A closed
// port drops whatever is sent to it later; sends from a killed worker are dropped too.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/worker_context.h"

namespace quillbarge::platform {

namespace detail {

inline std::uint64_t nextPortId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

template <class T>
class Channel : public Closable {
  public:
    Channel() : id_(nextPortId()) {}

    std::uint64_t id() const { return id_; }

    bool push(T message) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) {
                return false;
            }
            queue_.push_back(std::move(message));
        }
        ready_.notify_one();
        std::lock_guard lock(notifyMutex_);
        if (notify_) {
            notify_();
        }
        return true;
    }

    // Blocks until a message arrives (true), the port closes or the deadline passes.
    std::optional<T> pop(std::optional<std::chrono::steady_clock::time_point> deadline) {
        std::unique_lock lock(mutex_);
        auto ready = [this] { return closed_ || !queue_.empty(); };
        if (deadline) {
            ready_.wait_until(lock, *deadline, ready);
        } else {
            ready_.wait(lock, ready);
        }
        return takeLocked();
    }

    std::optional<T> tryPop() {
        std::lock_guard lock(mutex_);
        return takeLocked();
    }

    void close() override {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            queue_.clear();
        }
        ready_.notify_all();
        setNotify(nullptr);
    }

    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    std::size_t pending() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

    // The notifier is called once after each accepted message, never concurrently with
    // its own replacement: clearing it waits for a running call to end.
    void setNotify(std::function<void()> notify) {
        std::lock_guard lock(notifyMutex_);
        notify_ = std::move(notify);
    }

  private:
    std::optional<T> takeLocked() {
        if (closed_ || queue_.empty()) {
            return std::nullopt;
        }
        T message = std::move(queue_.front());
        queue_.pop_front();
        return message;
    }

    const std::uint64_t id_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> queue_;
    bool closed_ = false;
    std::mutex notifyMutex_;
    std::function<void()> notify_;
};

}  // namespace detail

template <class T>
class SendPort {
  public:
    SendPort() = default;

    // Copies the message into the port's queue. False when it was dropped: the port is
    // closed, this handle is empty, or the sending thread belongs to a killed worker.
    bool send(const T& message) const {
        if (!channel_) {
            return false;
        }
        if (const auto& ctx = detail::WorkerContext::current(); ctx && ctx->killed()) {
            return false;
        }
        return channel_->push(message);
    }

    // As above, moving the message in instead of copying it.
    bool send(T&& message) const {
        if (!channel_) {
            return false;
        }
        if (const auto& ctx = detail::WorkerContext::current(); ctx && ctx->killed()) {
            return false;
        }
        return channel_->push(std::move(message));
    }

    bool valid() const { return channel_ != nullptr; }
    bool operator==(const SendPort& other) const { return channel_ == other.channel_; }

  private:
    template <class>
    friend class ReceivePort;
    friend class Worker;
    template <class>
    friend struct PortAccess;
    explicit SendPort(std::shared_ptr<detail::Channel<T>> c) : channel_(std::move(c)) {}

    std::shared_ptr<detail::Channel<T>> channel_;
};

template <class T>
class ReceivePort {
  public:
    // A port opened on a worker's thread belongs to that worker and closes when it is
    // killed.
    ReceivePort() : channel_(std::make_shared<detail::Channel<T>>()) {
        if (const auto& ctx = detail::WorkerContext::current()) {
            ctx->adopt(channel_);
        }
    }
    ~ReceivePort() {
        if (channel_) {
            channel_->close();
        }
    }
    ReceivePort(ReceivePort&&) noexcept = default;
    ReceivePort& operator=(ReceivePort&& other) noexcept {
        if (this != &other) {
            if (channel_) {
                channel_->close();
            }
            channel_ = std::move(other.channel_);
        }
        return *this;
    }
    ReceivePort(const ReceivePort&) = delete;
    ReceivePort& operator=(const ReceivePort&) = delete;

    SendPort<T> sendPort() const { return SendPort<T>(channel_); }

    // The next message, or nothing once the port is closed (also by a kill).
    std::optional<T> receive() { return guarded(channel_->pop(std::nullopt)); }

    // As receive(), but gives nothing when no message came within the time-out.
    std::optional<T> receive(std::chrono::milliseconds timeout) {
        return guarded(channel_->pop(std::chrono::steady_clock::now() + timeout));
    }

    // Closing drops the messages not yet received and every later send. Thread-safe.
    void close() { channel_->close(); }
    bool isClosed() const { return channel_->closed(); }
    std::size_t pending() const { return channel_->pending(); }

  private:
    template <class>
    friend struct PortAccess;

    static std::optional<T> guarded(std::optional<T> m) {
        if (const auto& ctx = detail::WorkerContext::current(); ctx && ctx->killed()) {
            return std::nullopt;
        }
        return m;
    }

    std::shared_ptr<detail::Channel<T>> channel_;
};

// For platform code that needs a port's channel (event-loop delivery, workers).
template <class T>
struct PortAccess {
    static const std::shared_ptr<detail::Channel<T>>& channel(const ReceivePort<T>& p) {
        return p.channel_;
    }
    static const std::shared_ptr<detail::Channel<T>>& channel(const SendPort<T>& p) {
        return p.channel_;
    }
};

}  // namespace quillbarge::platform

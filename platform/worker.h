#pragma once

// Background workers. A worker runs its entry on a thread of its own, reached only
// through ports. Killing a worker takes effect before it handles another message: its
// receive ports close, its later sends are dropped, its sleeps end and HTTP transfers
// that poll thisWorker::isKilled() abort. The killing thread never waits for it; the
// worker's thread belongs to BackgroundThreads, which kills and waits for every worker
// that is still on when the program ends.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

#include "platform/background_threads.h"
#include "platform/ports.h"
#include "platform/worker_context.h"

namespace quillbarge::platform {

class Worker {
  public:
    Worker() = default;

    // Starts entry(port) on a new thread. When exitNotice is given, it is delivered to
    // port after the worker's last thread has ended, however it ended (killed or not),
    // so a listener can tell a worker that stopped without its final message.
    template <class T>
    static Worker spawn(std::function<void(SendPort<T>)> entry, SendPort<T> port,
                        std::optional<T> exitNotice = std::nullopt) {
        auto ctx = std::make_shared<detail::WorkerContext>();
        auto channel = PortAccess<T>::channel(port);
        // The thread belongs to BackgroundThreads; when the program ends, its stop
        // request kills the worker.
        BackgroundThreads::start([ctx, entry = std::move(entry), port, channel,
                                  exitNotice = std::move(exitNotice)](std::stop_token stop) mutable {
            const std::stop_callback killOnStop(stop, [ctx] { ctx->kill(); });
            detail::WorkerContext::current() = ctx;
            try {
                entry(port);
            } catch (...) {
                // An entry must report its own failures; an escaped one only ends it.
            }
            detail::WorkerContext::current().reset();
            if (exitNotice && channel) {
                channel->push(std::move(*exitNotice));
            }
            ctx->markExited();
        });
        Worker w;
        w.ctx_ = std::move(ctx);
        return w;
    }

    void kill() const {
        if (ctx_) {
            ctx_->kill();
        }
    }
    bool valid() const { return ctx_ != nullptr; }
    bool exited() const { return ctx_ && ctx_->exited(); }
    // For tests and shutdown: waits at most d for the entry thread to end.
    bool waitForExit(std::chrono::milliseconds d) const { return !ctx_ || ctx_->waitForExit(d); }

  private:
    std::shared_ptr<detail::WorkerContext> ctx_;
};

namespace thisWorker {

// True on a thread of a killed worker; false outside workers.
inline bool isKilled() {
    const auto& ctx = detail::WorkerContext::current();
    return ctx && ctx->killed();
}

// Sleeps for d; false when the worker is killed before or meanwhile (it then returns
// at once).
inline bool sleepFor(std::chrono::milliseconds d) {
    if (const auto& ctx = detail::WorkerContext::current()) {
        return ctx->sleepFor(d);
    }
    std::this_thread::sleep_for(d);
    return true;
}

// Starts a thread that belongs to the calling worker: a kill reaches it as well. The
// worker joins it before its entry returns.
inline std::thread startThread(std::function<void()> body) {
    auto ctx = detail::WorkerContext::current();
    return std::thread([ctx, body = std::move(body)] {
        detail::WorkerContext::current() = ctx;
        body();
        detail::WorkerContext::current().reset();
    });
}

}  // namespace thisWorker

}  // namespace quillbarge::platform

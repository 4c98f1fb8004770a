#pragma once

// The owner of every thread that the program starts besides the user-interface thread
// (workers, encodings, file copies, searches). Each thread stays joinable here until it
// has been waited for, so that none can outlive the application object: the launcher
// (and the test harness) end them all once the event loop has returned, and as a safety
// net the same happens while the QCoreApplication is being destroyed.
//
// Ending is cooperative: the owner requests a stop through the thread's stop token (a
// worker turns that into a kill) and waits. Every body must therefore end promptly once
// its token is set; only the shutdown waits, and it waits a bounded time.
//
// A worker's own extra threads (thisWorker::startThread) are joined by the worker before
// it ends, so they are covered by the worker's thread here.

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>

namespace quillbarge::platform {

class BackgroundThreads {
  public:
    // Runs body on a new thread; its token is set when the threads are ended. Threads
    // that have finished are joined here as well, so finished threads do not pile up.
    // Throws std::system_error when no thread can be started.
    static void start(std::function<void(std::stop_token)> body);

    // Requests every thread to stop (also those started meanwhile) and waits until all
    // have ended, at most `limit`. True when none is left; the others stay owned, and a
    // later call waits for them again. Safe from any thread but the owned ones.
    static bool endAll(std::chrono::milliseconds limit);

    // Threads started and not yet joined, finished ones included.
    static std::size_t count();
};

// What the program does before its application object goes: ends every background
// thread, waiting at most ten seconds. A thread that has not ended by then would run on
// while the process tears down its statics, so the process then ends at once, with one
// console line and exit code 1. The launcher calls this after the event loop; it also
// runs while the QCoreApplication is destroyed.
void endBackgroundThreads();

}  // namespace quillbarge::platform

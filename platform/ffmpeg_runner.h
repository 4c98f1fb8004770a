#pragma once

// Runs the ffmpeg program, one argument line at a time, without a shell.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class QObject;

namespace quillbarge::platform {

// How one run ended: FFmpeg's return code and, only when it is not 0, its log (what it
// wrote to standard error and standard output). A program that cannot be started or that
// crashes gives the code -1 and a log that says so.
struct FfmpegResult {
    int returnCode = 0;
    std::string logs;
};

// There is no ffmpeg program to run.
class FfmpegUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The arguments of a line: blanks (spaces and tabs) separate arguments, and a pair of
// double quotes keeps what is between them whole, blanks included; the quotes themselves
// are dropped. There is no other escaping.
std::vector<std::string> splitArgumentLine(std::string_view line);

class FfmpegRunner {
  public:
    // The process's runner: the first call finds the ffmpeg program on PATH, later calls
    // give the same runner. Throws FfmpegUnavailable when there is none (a later call
    // looks again). Safe to call from any thread.
    static const FfmpegRunner& initialise();

    // A runner of the program of that name on PATH; FfmpegUnavailable when there is none.
    static FfmpegRunner find(const std::string& programName = "ffmpeg");

    // A runner of the given program (a path, or a name looked up on PATH when it starts).
    explicit FfmpegRunner(std::string program);

    const std::string& program() const { return program_; }

    // Runs the line to its end and gives the result. Blocks the calling thread: for
    // workers and tests, never for the user-interface thread.
    FfmpegResult run(const std::string& line) const;

    // Starts the line and returns at once; `done` is called with the result on context's
    // thread, from its event loop. When context is destroyed first, the program is ended
    // and `done` is never called.
    void start(const std::string& line, QObject* context,
               std::function<void(FfmpegResult)> done) const;

  private:
    std::string program_;
};

}  // namespace quillbarge::platform

#pragma once

// Converts voice recordings into AAC audio in an M4A file with FFmpeg, once at 128 kbit/s
// or at the highest bitrate whose output fits the upload limit.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/data/message.h"
#include "engine/runner/message_status.h"

namespace quillbarge {

// Runs one FFmpeg argument line to its end and replies {"returnCode": int, "logs": text}.
// In the upload worker it asks the user-interface thread and waits for the reply.
using FfmpegRunnerFunction = std::function<Map(const std::string& commandLine)>;

// Works with files in tempDir that share a stamp unique to each call: the input
// "input_<stamp>.<ext>", created exclusively under a fresh name and always deleted before
// returning, and the outputs "output_<stamp>.m4a" or "output_<stamp>_<k>k.m4a", each also
// created exclusively before FFmpeg writes it. A conversion counts as successful only when
// FFmpeg's code says so and its output is not empty; a failed conversion's output is
// deleted. A full disk is reported as such (as a failure of the conversion). The output it
// returns belongs to the caller, which deletes it after reading it. One call at a time.
class AudioConverter {
  public:
    AudioConverter(LogFunction log, FfmpegRunnerFunction runFfmpeg,
                   std::filesystem::path tempDir = std::filesystem::temp_directory_path());

    // The recording converted at 128 kbit/s, or nothing when the conversion failed. The
    // extension is the recording's (without its dot); only its ASCII letters and digits
    // are used. Throws only when the input file cannot be written.
    std::optional<std::filesystem::path> convertToM4a(const Bytes& bytes,
                                                      const std::string& extension) const;

    // The recording at 128 kbit/s if that fits the upload limit, else at the highest
    // bitrate from 16 to 120 kbit/s that fits (bisection); nothing when none fits or the
    // conversions fail. Throws only when the input file cannot be written.
    std::optional<std::filesystem::path> convertToM4aUnderSize(const Bytes& bytes,
                                                               const std::string& extension) const;

  private:
    std::optional<std::filesystem::path> _performConversion(int bitrate,
                                                            const std::string& inputPath,
                                                            const std::string& tempDir,
                                                            const std::string& stamp) const;
    bool _runFfmpegConversion(int bitrate, const std::string& inputPath,
                              const std::string& outputPath) const;

    struct InputFile {
        std::string tempDir;  // UTF-8, as written into the file names
        std::string stamp;
        std::string path;
    };
    InputFile writeInput(const Bytes& bytes, const std::string& extension) const;

    LogFunction log_;
    FfmpegRunnerFunction runFfmpeg_;
    std::filesystem::path tempDir_;
};

}  // namespace quillbarge

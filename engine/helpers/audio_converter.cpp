/*
 * Converts an in-memory recording to M4A by writing it to a uniquely named temporary file, having
 * the injected FFmpeg runner transcode it, and checking what came out. writeInput creates the
 * input and derives the stamp that every output name of the call shares. convertToM4a runs one
 * conversion at 128 kbit/s. convertToM4aUnderSize tries 128 kbit/s first, then bisects bitrates
 * through _performConversion, which gives each bitrate its own output name and deletes a failed
 * output. _runFfmpegConversion creates the output exclusively, builds the argument line, reads the
 * reply map and raises an exception when the disk looks full.
 */
#include "engine/helpers/audio_converter.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/helpers/errors.h"
#include "engine/helpers/limits.h"
#include "engine/helpers/number_format.h"

#include <QFile>
#include <QString>
#include <QTemporaryFile>

namespace quillbarge {

namespace {

// 128 kbit/s is always tried on its own first, which is why the search range stops below it at
// 120.
constexpr int kFullBitrate = 128;
constexpr int kLowestBitrate = 16;
constexpr int kHighestSearchedBitrate = 120;

// Byte-for-byte UTF-8 form of a path, used in file names, the FFmpeg line and log text whatever
// the platform's narrow encoding is.
std::string toUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path fromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The extension comes from a file name inside the archive and ends up in FFmpeg's
// argument line; only letters and digits can neither end a quoted path nor add options.
std::string safeExtension(const std::string& extension) {
    // Keeps only ASCII letters and digits: "mp3" stays "mp3", "m/4a" becomes "m4a", and "..." or a
    // non-ASCII extension falls back to "bin".
    std::string kept;
    for (char c : extension) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            kept += c;
        }
    }
    return kept.empty() ? "bin" : kept;
}

// Free space below this in the temporary folder, after a conversion that wrote nothing,
// means the disk is full rather than the recording unfit.
constexpr std::uintmax_t kNearlyFullBytes = 64 * 1024;

QString toQString(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Creates the file under this exact name, failing when it exists already: nobody else's
// file (or link) is ever written through. FFmpeg then overwrites the empty file.
bool createExclusively(const std::string& path) {
    QFile file(toQString(path));
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

// When the free space cannot be read, the error code is set and the disk is reported as not full.
bool diskIsFull(const std::filesystem::path& dir) {
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(dir, ec);
    return !ec && space.available < kNearlyFullBytes;
}

void removeIfPresent(const std::string& path) {
    // The throwing overload: a missing file is no error, but a removal that fails raises a
    // filesystem_error to the caller.
    std::filesystem::remove(fromUtf8(path));
}

void removeQuietly(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(fromUtf8(path), ignored);
}

}  // namespace

AudioConverter::AudioConverter(LogFunction log, FfmpegRunnerFunction runFfmpeg,
                               std::filesystem::path tempDir)
    : log_(std::move(log)), runFfmpeg_(std::move(runFfmpeg)), tempDir_(std::move(tempDir)) {}

AudioConverter::InputFile AudioConverter::writeInput(const Bytes& bytes,
                                                     const std::string& extension) const {
    InputFile input;
    input.tempDir = toUtf8(tempDir_);
    // A name unique to this call, created exclusively; its outputs take the same stamp.
    const std::string prefix = input.tempDir + "/input_";
    const std::string suffix = "." + safeExtension(extension);
    // QTemporaryFile replaces XXXXXX with random characters and creates the file exclusively;
    // setAutoRemove(false) keeps it after this object is destroyed so FFmpeg can still read it.
    QTemporaryFile file(toQString(prefix + "XXXXXX" + suffix));
    file.setAutoRemove(false);
    if (!file.open()) {
        throw std::runtime_error("Could not create an audio file in " + input.tempDir + ": " +
                                 file.errorString().toStdString());
    }
    input.path = file.fileName().toStdString();
    // The stamp is the part Qt filled in: with prefix "/tmp/input_" and suffix ".mp3", the path
    // "/tmp/input_aB3xYz.mp3" gives "aB3xYz".
    input.stamp =
        input.path.substr(prefix.size(), input.path.size() - prefix.size() - suffix.size());
    const auto written =
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    // The flush pushes the bytes to disk before FFmpeg opens the file; the file itself is closed
    // when the QTemporaryFile is destroyed on return.
    const bool flushed = file.flush();
    if (written != static_cast<qint64>(bytes.size()) || !flushed) {
        const std::string reason = file.errorString().toStdString();
        file.close();
        // A short write leaves no input behind: it is deleted before the exception leaves
        // writeInput.
        removeQuietly(input.path);
        throw std::runtime_error("Could not write the audio file " + input.path + ": " + reason);
    }
    return input;
}

std::optional<std::filesystem::path> AudioConverter::convertToM4a(
    const Bytes& bytes, const std::string& extension) const {
    const InputFile input = writeInput(bytes, extension);
    const std::string output = input.tempDir + "/output_" + input.stamp + ".m4a";
    bool converted = false;
    try {
        converted = _runFfmpegConversion(kFullBitrate, input.path, output);
    } catch (...) {
        log_("Audio conversion Exception: " + errorText(std::current_exception()),
             MessageStatus::error);
    }
    // The input is deleted whether or not the conversion succeeded.
    removeIfPresent(input.path);
    if (!converted) {
        removeQuietly(output);
        return std::nullopt;
    }
    log_("Conversion successful: " + output, MessageStatus::info);
    return fromUtf8(output);
}

std::optional<std::filesystem::path> AudioConverter::convertToM4aUnderSize(
    const Bytes& bytes, const std::string& extension) const {
    const InputFile input = writeInput(bytes, extension);
    try {
        log_("Attempting max quality (128 k) first...", MessageStatus::verbose);
        if (auto first = _performConversion(kFullBitrate, input.path, input.tempDir, input.stamp)) {
            if (static_cast<std::int64_t>(std::filesystem::file_size(*first)) <=
                kUploadLimitBytes) {
                log_("Max quality fits within limit. Returning 128k version.",
                     MessageStatus::verbose);
                removeIfPresent(input.path);
                return first;
            }
            log_("Max quality too large. Starting binary search for lower bitrates.",
                 MessageStatus::verbose);
            // The oversized 128k output is deleted before the search; when the 128k conversion
            // itself failed, the search still runs.
            std::filesystem::remove(*first);
        }

        // Bisection over 16..120: the first try is 68; if it fits, lo becomes 69 and the next try
        // is 94; if 94 is too large, hi becomes 93 and the next try is 81. This takes at most
        // seven conversions and assumes a higher bitrate never gives a smaller file.
        int lo = kLowestBitrate;
        int hi = kHighestSearchedBitrate;
        std::optional<std::filesystem::path> best;
        int bestBitrate = 0;
        while (lo <= hi) {
            const int bitrate = (lo + hi) / 2;
            auto out = _performConversion(bitrate, input.path, input.tempDir, input.stamp);
            if (!out) {
                // A failed conversion ends the whole search; a fitting output found before it is
                // still returned.
                break;
            }
            const auto size = static_cast<std::int64_t>(std::filesystem::file_size(*out));
            log_("Trying bitrate " + std::to_string(bitrate) +
                     "k: Size = " + formatFixed(static_cast<double>(size) / 1024.0, 2) + " KB",
                 MessageStatus::debug);
            if (size > kUploadLimitBytes) {
                std::filesystem::remove(*out);
                hi = bitrate - 1;
            } else {
                // Only one fitting output is kept on disk: each new fit replaces and deletes the
                // previous best.
                if (best) {
                    std::filesystem::remove(*best);
                }
                best = std::move(out);
                bestBitrate = bitrate;
                lo = bitrate + 1;
            }
        }

        if (best) {
            log_("Binary search complete. Optimal bitrate: " + std::to_string(bestBitrate) + "k",
                 MessageStatus::verbose);
            removeIfPresent(input.path);
            return best;
        }
        log_("Could not compress audio below " + std::to_string(kUploadLimitBytes) +
                 " bytes even at lowest settings.",
             MessageStatus::error);
        removeIfPresent(input.path);
        return std::nullopt;
    } catch (...) {
        // Catches full-disk exceptions and filesystem errors from file_size or remove; only the
        // input is deleted here.
        log_("Exception during binary search: " + errorText(std::current_exception()),
             MessageStatus::error);
        removeQuietly(input.path);
        return std::nullopt;
    }
}

// The bitrate in the output name keeps the outputs of one search from colliding; on an exception
// the output is deleted and the exception passed on.
std::optional<std::filesystem::path> AudioConverter::_performConversion(
    int bitrate, const std::string& inputPath, const std::string& tempDir,
    const std::string& stamp) const {
    const std::string output =
        tempDir + "/output_" + stamp + "_" + std::to_string(bitrate) + "k.m4a";
    bool converted = false;
    try {
        converted = _runFfmpegConversion(bitrate, inputPath, output);
    } catch (...) {
        removeQuietly(output);
        throw;
    }
    if (!converted) {
        removeQuietly(output);
        return std::nullopt;
    }
    return fromUtf8(output);
}

bool AudioConverter::_runFfmpegConversion(int bitrate, const std::string& inputPath,
                                          const std::string& outputPath) const {
    // Creation fails when the name exists already or the directory cannot take a new file; the
    // free-space check tells a full disk apart from an ordinary failure.
    if (!createExclusively(outputPath)) {
        log_("FFmpeg Error: the output file " + outputPath + " could not be created",
             MessageStatus::debug);
        if (diskIsFull(tempDir_)) {
            throw std::runtime_error("No space left on the disk of " + toUtf8(tempDir_));
        }
        return false;
    }
    // Both paths are quoted; the input's extension was reduced to letters and digits, and the
    // directory and stamp come from QTemporaryFile.
    const std::string line = "-i \"" + inputPath + "\" -c:a aac -b:a " + std::to_string(bitrate) +
                             "k -vn -y \"" + outputPath + "\"";
    log_("Running FFmpeg: " + line, MessageStatus::debug);
    const Map result = runFfmpeg_(line);
    const Value* code = result.find("returnCode");
    const std::int64_t* value = code ? code->getIf<std::int64_t>() : nullptr;
    const Value* logs = result.find("logs");
    const std::string* text = logs ? logs->getIf<std::string>() : nullptr;
    // Codes 0 and 255 count as success, but only together with a non-empty output. A missing or
    // non-integer returnCode counts as failure.
    if (value && (*value == 0 || *value == 255)) {
        // Success only with an output to show for it.
        std::error_code ec;
        const auto size = std::filesystem::file_size(fromUtf8(outputPath), ec);
        if (!ec && size > 0) {
            return true;
        }
        log_("FFmpeg Error: it ended with code " + std::to_string(*value) +
                 " but wrote no output to " + outputPath,
             MessageStatus::debug);
    } else {
        log_("FFmpeg Error: " + (text ? *text : std::string()), MessageStatus::debug);
    }
    // A full disk is raised as an exception instead of returning false, so that callers do not
    // take it for an unfit recording. It is detected from FFmpeg's log text or from less than 64
    // KiB free.
    if ((text && text->find("No space left on device") != std::string::npos) ||
        diskIsFull(tempDir_)) {
        throw std::runtime_error("No space left on the disk of " + toUtf8(tempDir_));
    }
    return false;
}

}  // namespace quillbarge

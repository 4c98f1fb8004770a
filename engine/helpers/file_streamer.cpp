/*
 * Gives a picked file a plain path the engine can open. A file that already has a path is used as
 * it is; one known only by a content identifier is streamed through a content reader into a new
 * file in the documents folder. ownPath decides which case applies, and createDestination picks a
 * name that clobbers nothing and opens it. copyStreamToStablePath writes the chunks, can be
 * stopped between them, and on a failure deletes the partial copy and raises an AppException.
 */
#include "engine/helpers/file_streamer.h"

#include <optional>
#include <stdexcept>
#include <system_error>

#include <QDebug>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include "engine/helpers/errors.h"

namespace quillbarge {

namespace {

void console(const std::string& line) {
    qDebug().noquote() << QString::fromStdString(line);
}

std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path documentsDirectory() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (location.isEmpty()) {
        throw std::runtime_error("The documents directory cannot be found.");
    }
    return std::filesystem::path(location.toStdU16String());
}

// The picked file's own path, when it has no content to copy.
std::optional<std::string> ownPath(const PickedFile& file) {
    // An identifier takes precedence: a file that has both an identifier and a path is copied.
    if (file.identifier) {
        return std::nullopt;
    }
    if (!file.path) {
        throw AppException("File identifier or path is null. Cannot proceed.");
    }
    console("Platform path is already available. Skipping copy.");
    return file.path;
}

bool entryExists(const std::filesystem::path& path) {
    std::error_code ec;
    // symlink_status counts a dangling link as present, so that name is skipped rather than
    // reported as an error.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Creates a new file for the copy in `directory` and opens it for writing: the picked
// name, or when a file of that name is there, "stem (k).ext". The creation is exclusive,
// so a file that appears meanwhile is never overwritten either.
std::filesystem::path createDestination(const std::filesystem::path& directory,
                                        const std::string& name, QFile& out) {
    // Only the last component: a name must not lead the copy out of the folder.
    const std::filesystem::path fileName = pathFromUtf8(name).filename();
    // Only the last component is kept: "a/b.zip" gives "b.zip", while "" or ".." is rejected.
    if (fileName.empty() || fileName == "." || fileName == "..") {
        throw std::runtime_error("The picked file has no usable name: \"" + name + "\"");
    }
    constexpr int attempts = 10000;
    for (int k = 0; k < attempts; ++k) {
        std::filesystem::path candidate = directory / fileName;
        if (k > 0) {
            // With "takeout.zip" taken, the next names are "takeout (1).zip", "takeout (2).zip";
            // "x.tar.gz" becomes "x.tar (1).gz".
            candidate = directory / pathFromUtf8(utf8(fileName.stem()) + " (" + std::to_string(k) +
                                                 ")" + utf8(fileName.extension()));
        }
        out.setFileName(QString::fromStdU16String(candidate.u16string()));
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return candidate;
        }
        // When an open fails for a name that does not exist, further names would fail the same
        // way, so it stops here.
        if (!entryExists(candidate)) {
            throw std::runtime_error("Cannot create " + utf8(candidate) + ": " +
                                     out.errorString().toStdString());
        }
    }
    throw std::runtime_error("No free file name for " + utf8(directory / fileName));
}

}  // namespace

std::string copyStreamToStablePath(const PickedFile& file) {
    if (auto path = ownPath(file)) {
        return *path;
    }
    // ownPath is checked before documentsDirectory is called, so a file with a path needs no
    // documents folder; that lookup throws when the folder is missing.
    return copyStreamToStablePath(file, platform::defaultContentReader(), documentsDirectory());
}

std::string copyStreamToStablePath(const PickedFile& file, platform::ContentReader& reader,
                                   const std::filesystem::path& documentsDir,
                                   const std::function<bool()>& stopRequested) {
    if (auto path = ownPath(file)) {
        return *path;
    }
    QFile out;
    std::optional<std::filesystem::path> destination;
    try {
        // StrictMode makes a malformed identifier invalid instead of being silently corrected.
        const QUrl uri(QString::fromStdString(*file.identifier), QUrl::StrictMode);
        if (!uri.isValid()) {
            throw std::runtime_error("Not a URI: " + uri.errorString().toStdString());
        }
        const auto stream = reader.open(uri);
        // The destination is created only after the stream opens, so a stream that cannot be
        // opened leaves no file behind.
        destination = createDestination(documentsDir, file.name, out);
        while (auto chunk = stream->next()) {
            // The stop is checked after each chunk arrives and before it is written; stopping goes
            // through the same cleanup as a failure.
            if (stopRequested && stopRequested()) {
                throw std::runtime_error("the copy was stopped");
            }
            const auto size = static_cast<qint64>(chunk->size());
            if (out.write(reinterpret_cast<const char*>(chunk->data()), size) != size) {
                throw std::runtime_error("Cannot write " + utf8(*destination) + ": " +
                                         out.errorString().toStdString());
            }
        }
        if (!out.flush()) {
            throw std::runtime_error("Cannot write " + utf8(*destination) + ": " +
                                     out.errorString().toStdString());
        }
        out.close();
        // Closing can report a write error that flush did not, so the copy counts as finished only
        // after a clean close.
        if (out.error() != QFileDevice::NoError) {
            throw std::runtime_error("Cannot close " + utf8(*destination) + ": " +
                                     out.errorString().toStdString());
        }
        const std::string result = utf8(*destination);
        console("Successfully streamed file from URI to: " + result);
        return result;
    } catch (const std::exception& e) {
        const std::string text = errorText(e);
        console("Failed to copy URI stream to disk: " + text);
        // The file is closed before the removal; a removal that fails is only logged, and the
        // original error text is what gets raised.
        out.close();
        if (destination) {
            std::error_code ec;
            std::filesystem::remove(*destination, ec);
            if (ec) {
                console("Failed to delete the partial copy " + utf8(*destination) + ": " +
                        ec.message());
            }
        }
        throw AppException("Failed to finalize file copy: " + text);
    }
}

}  // namespace quillbarge

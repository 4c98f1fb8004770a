/*
 * Tracks the sample archive copies written into private temporary directories, with a hold count
 * for each copy and a set of paths already removed. write first removes the copies that no run
 * holds, then creates the new one. hold and release adjust the count, while discard and removeAll
 * drop copies and move their paths to the discarded set. So contains stays true for every path
 * that write has returned. A copy's directory is removed only when it is empty.
 */
#include "app/helpers/sample_archives.h"

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "engine/helpers/errors.h"

namespace quillbarge {

namespace {

// The directory is the path's parent. rmdir fails on a directory that is not empty, and that
// failure prints one console line instead of throwing.
void removeDirectoryOf(const QString& path) {
    const QString directory = QFileInfo(path).absolutePath();
    // Only an empty directory goes: whatever else lies there was not written here.
    if (!QDir().rmdir(directory)) {
        std::fprintf(stderr, "Could not remove the sample archive's folder %s\n",
                     directory.toUtf8().constData());
    }
}

}  // namespace

const QString& SampleArchives::fileName() {
    static const QString name = QStringLiteral("sample_keep_takeout.zip");
    return name;
}

SampleArchives::~SampleArchives() {
    removeAll();
}

QString SampleArchives::write(const QByteArray& bytes, const QString& folder) {
    // Copies with a count of 0 are deleted before the new one is made, together with their
    // directories; held copies stay. With A:0 and B:1, A is removed and recorded as discarded, and
    // B is kept.
    for (auto it = copies_.begin(); it != copies_.end();) {
        if (it.value() == 0) {
            QFile::remove(it.key());
            removeDirectoryOf(it.key());
            discarded_.insert(it.key());
            it = copies_.erase(it);
        } else {
            ++it;
        }
    }

    // mkdtemp: a new directory with a random name, mode 0700.
    QTemporaryDir directory(QDir(folder).filePath(QStringLiteral("quillbarge-sample-XXXXXX")));
    if (!directory.isValid()) {
        throw AppException("Cannot create a folder for the sample archive in " +
                           folder.toStdString() + ": " + directory.errorString().toStdString());
    }
    const QString path = directory.filePath(fileName());
    QFile copy(path);
    // NewOnly makes open fail when anything already exists at the path. A short write or a failed
    // flush counts as a failure too.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        copy.write(bytes) != bytes.size() || !copy.flush()) {
        const std::string failure = "Cannot write " + path.toStdString() + ": " +
                                    copy.errorString().toStdString();
        copy.close();
        copy.remove();
        throw AppException(failure);  // the directory goes with `directory`
    }
    copy.close();
    // The directory outlives `directory` only from here on. On any throw above, QTemporaryDir
    // removes it.
    directory.setAutoRemove(false);
    // A new copy starts with no holds, so the next write removes it unless a run has held it
    // first.
    copies_.insert(path, 0);
    return path;
}

bool SampleArchives::contains(const QString& path) const {
    return copies_.contains(path) || discarded_.contains(path);
}

void SampleArchives::hold(const QString& path) {
    if (auto it = copies_.find(path); it != copies_.end()) {
        // An unknown or discarded path is ignored.
        ++it.value();
    }
}

void SampleArchives::release(const QString& path) {
    // The count never goes below 0, so an extra release leaves it at 0.
    if (auto it = copies_.find(path); it != copies_.end() && it.value() > 0) {
        --it.value();
    }
}

void SampleArchives::discard(const QString& path) {
    // The file itself is not deleted here, only its directory, and that stays if anything is left
    // in it.
    if (copies_.remove(path) > 0) {
        discarded_.insert(path);
        removeDirectoryOf(path);
    }
}

void SampleArchives::removeAll() {
    // Files are removed whatever their hold count.
    for (auto it = copies_.cbegin(); it != copies_.cend(); ++it) {
        QFile::remove(it.key());
        removeDirectoryOf(it.key());
        discarded_.insert(it.key());
    }
    copies_.clear();
}

}  // namespace quillbarge

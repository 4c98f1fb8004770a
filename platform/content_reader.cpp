/*
 * Serves local file: URIs as byte streams for the platform's content reader. open() refuses any
 * other scheme and hands the local path to a FileStream, whose next() reads the opened file chunk
 * by chunk until end of file. defaultContentReader() returns one FileContentReader that the whole
 * process shares.
 */
#include "platform/content_reader.h"

#include <stdexcept>
#include <string>

#include <QFile>

namespace quillbarge::platform {

namespace {

class FileStream : public ContentStream {
  public:
    explicit FileStream(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("Cannot open " + path.toStdString() + ": " +
                                     file_.errorString().toStdString());
        }
    }

    std::optional<std::vector<std::uint8_t>> next() override {
        // Each call allocates a fresh 64 KiB buffer and shrinks it to the bytes read. A 100 KiB
        // file thus gives a 64 KiB chunk, then a 36 KiB chunk, then nullopt.
        std::vector<std::uint8_t> chunk(64 * 1024);
        const qint64 n =
            file_.read(reinterpret_cast<char*>(chunk.data()), static_cast<qint64>(chunk.size()));
        if (n < 0) {
            throw std::runtime_error("Cannot read " + file_.fileName().toStdString() + ": " +
                                     file_.errorString().toStdString());
        }
        if (n == 0) {
            return std::nullopt;
        }
        chunk.resize(static_cast<std::size_t>(n));
        return chunk;
    }

  private:
    QFile file_;
};

}  // namespace

std::unique_ptr<ContentStream> FileContentReader::open(const QUrl& uri) {
    if (!uri.isLocalFile()) {
        throw std::runtime_error("No content reader for the URI " +
                                 uri.toDisplayString().toStdString());
    }
    return std::make_unique<FileStream>(uri.toLocalFile());
}

ContentReader& defaultContentReader() {
    static FileContentReader reader;
    return reader;
}

}  // namespace quillbarge::platform

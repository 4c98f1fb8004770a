#include "platform/image_codec.h"

#include <mutex>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace quillbarge::platform {

namespace {

constexpr int kAllocationLimitMiB = 1024;

}  // namespace

QImage decodeImage(const Bytes& bytes) {
    // The limit is process-wide in Qt; it is set once, before the first decoding here.
    static std::once_flag limitSet;
    std::call_once(limitSet, [] { QImageReader::setAllocationLimit(kAllocationLimitMiB); });

    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

}  // namespace quillbarge::platform

/*
 * Encodes a QImage into an in-memory buffer through QImageWriter, then copies the bytes out, or
 * gives the writer's error text.
 */
#include "engine/helpers/image_encoding.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

namespace quillbarge::detail {

std::optional<Bytes> encodePicture(const QImage& picture, const char* format, int quality,
                                   std::string& error) {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // On failure any partial bytes are dropped.
    if (!writer.write(picture)) {
        error = writer.errorString().toStdString();
        return std::nullopt;
    }
    return Bytes(encoded.begin(), encoded.end());
}

}  // namespace quillbarge::detail

#include "platform/webp_encoder.h"

#include <memory>
#include <new>
#include <utility>

#include <webp/encode.h>
#include <QImage>
#include <QObject>
#include <QThread>

#include "platform/image_codec.h"

namespace quillbarge::platform {

namespace {

struct WebpFree {
    void operator()(std::uint8_t* data) const { WebPFree(data); }
};

}  // namespace

std::optional<Bytes> encodeWebp(const Bytes& image, int quality) {
    if (quality < 0 || quality > 100) {
        return std::nullopt;
    }
    try {
        QImage picture = decodeImage(image);
        if (picture.isNull()) {
            return std::nullopt;
        }
        const bool alpha = picture.hasAlphaChannel();
        picture = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        if (picture.isNull()) {
            return std::nullopt;
        }
        std::uint8_t* output = nullptr;
        const auto encode = alpha ? WebPEncodeRGBA : WebPEncodeRGB;
        const std::size_t size =
            encode(picture.constBits(), picture.width(), picture.height(),
                   static_cast<int>(picture.bytesPerLine()), static_cast<float>(quality), &output);
        const std::unique_ptr<std::uint8_t, WebpFree> owned(output);
        if (size == 0 || !output) {
            return std::nullopt;
        }
        return Bytes(output, output + size);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void encodeWebpAsync(Bytes image, int quality, QObject* context,
                     std::function<void(std::optional<Bytes>)> done) {
    auto result = std::make_shared<std::optional<Bytes>>();
    QThread* thread = QThread::create(
        [result, image = std::move(image), quality] { *result = encodeWebp(image, quality); });
    // The delivery is queued to context's thread and dropped with context; the thread
    // object is deleted on the thread that created it once the encoding has ended.
    QObject::connect(thread, &QThread::finished, context,
                     [result, done = std::move(done)] { done(std::move(*result)); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

}  // namespace quillbarge::platform

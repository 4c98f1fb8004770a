#include "platform/webp_encoder.h"

#include <memory>
#include <new>
#include <utility>

#include <webp/encode.h>
#include <QCoreApplication>
#include <QImage>
#include <QObject>
#include <QPointer>

#include "platform/background_threads.h"
#include "platform/image_codec.h"

namespace quillbarge::platform {

namespace {

// Asks libwebp to give up once a stop has been requested.
int progress(int /*percent*/, const WebPPicture* picture) {
    const auto* stopped = static_cast<const std::function<bool()>*>(picture->user_data);
    return (*stopped)() ? 0 : 1;
}

// Lossy encoding with the default preset at the quality, as WebPEncodeRGB(A) does it,
// plus a progress hook that can stop a long encoding.
std::optional<Bytes> encode(const QImage& picture, bool alpha, int quality,
                            const std::function<bool()>& stopped) {
    WebPConfig config;
    WebPPicture pic;
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, static_cast<float>(quality)) ||
        !WebPPictureInit(&pic)) {
        return std::nullopt;
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.width = picture.width();
    pic.height = picture.height();
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    pic.user_data = const_cast<std::function<bool()>*>(&stopped);
    pic.progress_hook = progress;
    const int stride = static_cast<int>(picture.bytesPerLine());
    const bool ok = (alpha ? WebPPictureImportRGBA(&pic, picture.constBits(), stride)
                           : WebPPictureImportRGB(&pic, picture.constBits(), stride)) &&
                    WebPEncode(&config, &pic);
    WebPPictureFree(&pic);
    if (!ok || writer.size == 0) {
        WebPMemoryWriterClear(&writer);
        return std::nullopt;
    }
    Bytes output(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    return output;
}

}  // namespace

std::optional<Bytes> encodeWebp(const Bytes& image, int quality,
                                const std::function<bool()>& stopRequested) {
    if (quality < 0 || quality > 100) {
        return std::nullopt;
    }
    static const std::function<bool()> never = [] { return false; };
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
        return encode(picture, alpha, quality, stopRequested ? stopRequested : never);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void encodeWebpAsync(Bytes image, int quality, QObject* context,
                     std::function<void(std::optional<Bytes>)> done) {
    // The result travels to the application object's thread (the caller's, the
    // user-interface thread) and reaches `done` only if context is still there; the
    // guard is read on that thread only.
    QPointer<QObject> guard(context);
    BackgroundThreads::start([guard, done = std::move(done), image = std::move(image),
                              quality](std::stop_token stop) mutable {
        std::optional<Bytes> result =
            encodeWebp(image, quality, [&stop] { return stop.stop_requested(); });
        QCoreApplication* application = QCoreApplication::instance();
        if (stop.stop_requested() || !application) {
            return;
        }
        QMetaObject::invokeMethod(
            application,
            [guard, done = std::move(done), result = std::move(result)]() mutable {
                if (guard) {
                    done(std::move(result));
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace quillbarge::platform

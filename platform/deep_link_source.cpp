#include "platform/deep_link_source.h"

#include <unistd.h>

#include <cstdio>
#include <deque>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace quillbarge::platform {

namespace {

// A link is one line of UTF-8; anything longer is not a link of ours.
constexpr qint64 maxLinkBytes = 64 * 1024;

class NoLinks : public DeepLinkSource {
  public:
    std::optional<QUrl> launchLink() override { return std::nullopt; }
    void subscribe(LinkHandler) override {}
};

class ChannelLinks : public DeepLinkSource {
  public:
    explicit ChannelLinks(std::unique_ptr<QLocalServer> server) : server_(std::move(server)) {
        QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                         [this] { acceptAll(); });
    }

    std::optional<QUrl> launchLink() override { return std::nullopt; }

    void subscribe(LinkHandler handler) override {
        handler_ = std::move(handler);
        while (handler_ && !waiting_.empty()) {
            const QUrl link = waiting_.front();
            waiting_.pop_front();
            handler_(link);
        }
    }

  private:
    void acceptAll() {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [this, socket] { read(socket); });
            read(socket);
        }
    }

    void read(QLocalSocket* socket) {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > maxLinkBytes) {
                std::fprintf(stderr, "A handed-over link was too long and was dropped.\n");
                socket->abort();
            }
            return;
        }
        const QByteArray line = socket->readLine(maxLinkBytes).trimmed();
        // Closing tells the sender that the link was taken.
        socket->disconnectFromServer();
        const QUrl link(QString::fromUtf8(line), QUrl::StrictMode);
        if (!link.isValid()) {
            std::fprintf(stderr, "A handed-over link failed to parse.\n");
            return;
        }
        if (handler_) {
            handler_(link);
        } else {
            waiting_.push_back(link);
        }
    }

    std::unique_ptr<QLocalServer> server_;
    LinkHandler handler_;
    std::deque<QUrl> waiting_;
};

bool someoneListens(const QString& channelName) {
    QLocalSocket probe;
    probe.connectToServer(channelName);
    return probe.waitForConnected(1000);
}

}  // namespace

std::shared_ptr<DeepLinkSource> DeepLinkSource::none() {
    return std::make_shared<NoLinks>();
}

QString DeepLinkSource::userChannelName() {
    // The runtime folder belongs to the user alone; without one, the shared temporary
    // folder with the user's id in the name (the socket itself is then user-only).
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return QDir(runtime).filePath(QStringLiteral("quillbarge-links"));
    }
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("quillbarge-links-%1").arg(static_cast<qulonglong>(getuid())));
}

std::shared_ptr<DeepLinkSource> DeepLinkSource::listen(const QString& channelName) {
    // Listening replaces whatever socket lies at the name, so ask first whether a live
    // instance answers there; what is left of one that ended is simply replaced.
    if (someoneListens(channelName)) {
        std::fprintf(stderr, "Another instance already receives the handed-over links.\n");
        return nullptr;
    }
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(channelName)) {
        std::fprintf(stderr, "Links handed over by later starts cannot be received: %s\n",
                     server->errorString().toUtf8().constData());
        return nullptr;
    }
    return std::make_shared<ChannelLinks>(std::move(server));
}

bool DeepLinkSource::handOver(const QString& channelName, const QString& link, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(channelName);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(link.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs) && socket.bytesToWrite() > 0) {
        return false;
    }
    // Written, the link lies in the connection for the running instance, which reads it
    // even after this end has closed; a busy instance may take longer than the wait
    // below, and the link must not then be taken a second time here.
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(timeoutMs);
    }
    return true;
}

}  // namespace quillbarge::platform

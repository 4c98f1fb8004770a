#pragma once

// Links of the program's own scheme that reach a running program: the link it was
// launched with, when the platform hands that over apart from the start arguments, and
// the links that arrive while it runs. On the desktop a later start of the program hands
// its link to the running instance of the same user over a local socket.

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QUrl>

namespace quillbarge::platform {

class DeepLinkSource {
  public:
    using LinkHandler = std::function<void(const QUrl&)>;

    virtual ~DeepLinkSource() = default;
    // The link the program was launched with, if the platform keeps one of its own.
    virtual std::optional<QUrl> launchLink() = 0;
    // Every later link goes to the handler, on the thread that made the source, in order
    // of arrival. Links that arrived before the subscription are delivered to it first.
    virtual void subscribe(LinkHandler handler) = 0;

    // A source that never has a link.
    static std::shared_ptr<DeepLinkSource> none();

    // The current user's channel between instances of the program: a local socket in the
    // user's private runtime folder.
    static QString userChannelName();
    // Makes this process the instance that listens on the channel; the links handed over
    // arrive on its later-links stream. Nothing when another live instance listens there
    // already or the channel cannot be opened (a console line says which).
    static std::shared_ptr<DeepLinkSource> listen(const QString& channelName);
    // Hands the link's text to the instance that listens on the channel; true once it lies
    // in that instance's connection (the instance reads it from there, however busy it
    // is). Waits at most about `timeoutMs` per step, so call it before any window exists.
    static bool handOver(const QString& channelName, const QString& link, int timeoutMs = 3000);
};

}  // namespace quillbarge::platform

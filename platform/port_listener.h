#pragma once

// Delivery of a receive port's messages onto a Qt event loop: each message is handled
// on the thread of the context object, one at a time and in order of arrival.

#include <functional>
#include <memory>
#include <utility>

#include <QObject>
#include <QPointer>

#include "platform/ports.h"

namespace quillbarge::platform {

namespace detail {

// Lives in the context's thread; clears the channel's notifier when destroyed, so no
// delivery is posted to a dead object.
class PortDelivery : public QObject {
  public:
    explicit PortDelivery(QObject* parent, std::function<void()> onDestroy)
        : QObject(parent), onDestroy_(std::move(onDestroy)) {}
    ~PortDelivery() override { onDestroy_(); }

  private:
    std::function<void()> onDestroy_;
};

}  // namespace detail

// Starts delivering the port's messages (including those already waiting) to handler
// on context's thread. Delivery stops when the port closes or context is destroyed;
// a handler that closes the port sees no later message.
template <class T>
void listenOnEventLoop(const ReceivePort<T>& port, QObject* context,
                       std::function<void(T)> handler) {
    std::weak_ptr<detail::Channel<T>> weak = PortAccess<T>::channel(port);
    auto shared = std::make_shared<std::function<void(T)>>(std::move(handler));
    auto* delivery = new detail::PortDelivery(context, [weak] {
        if (auto ch = weak.lock()) {
            ch->setNotify(nullptr);
        }
    });
    auto deliverOne = [weak, shared] {
        if (auto ch = weak.lock()) {
            if (auto message = ch->tryPop()) {
                (*shared)(std::move(*message));
            }
        }
    };
    auto post = [delivery, deliverOne] {
        QMetaObject::invokeMethod(delivery, deliverOne, Qt::QueuedConnection);
    };
    const auto& channel = PortAccess<T>::channel(port);
    channel->setNotify(post);
    for (std::size_t i = channel->pending(); i > 0; --i) {
        post();
    }
}

}  // namespace quillbarge::platform

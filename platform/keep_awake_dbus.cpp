/*
 * Implements the D-Bus keep-awake lock. setEnabled(true) first asks login1 for a "sleep:idle"
 * inhibitor and, if that first attempt fails, asks the screen saver instead; way_ remembers which
 * way answered, so later requests go straight to it. Replies come back asynchronously through
 * context_. wanted_ holds the caller's latest wish, so a reply that arrives after
 * setEnabled(false) is dropped or handed back rather than kept. pending_ stops a second request
 * from starting while one is still in flight.
 */
#include "platform/keep_awake_dbus.h"

#include <cstdint>
#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace quillbarge::platform {

namespace {

const QString applicationName = QStringLiteral("Quillbarge");
const QString reason = QStringLiteral("Copying notes to Notion");

class DBusKeepAwake : public KeepAwake {
  public:
    DBusKeepAwake(QString systemAddress, QString sessionAddress)
        : systemAddress_(std::move(systemAddress)), sessionAddress_(std::move(sessionAddress)) {}

    // Only the screen-saver cookie needs an explicit call here; the login1 descriptor goes away
    // with loginLock_.
    ~DBusKeepAwake() override {
        if (cookie_) {
            unInhibitScreenSaver(*cookie_);
        }
    }

    // wanted_ is stored before anything else because a reply still in flight reads it to decide
    // whether to keep the lock. Turning on while the lock is held or a request is pending sends
    // nothing more.
    void setEnabled(bool on) override {
        wanted_ = on;
        if (on) {
            if (!held() && !pending_) {
                request();
            }
            return;
        }
        // login1 releases the inhibitor when its file descriptor is closed.
        loginLock_.reset();
        if (cookie_) {
            unInhibitScreenSaver(*cookie_);
            cookie_.reset();
        }
    }

  private:
    enum class Way { unknown, login1, screenSaver, none };

    bool held() const { return loginLock_.has_value() || cookie_.has_value(); }

    // A connection made from an explicit address is named after this object's pointer, so each
    // lock gets its own connection, and later calls on the same object reuse it by that name.
    QDBusConnection bus(bool system) {
        const QString& address = system ? systemAddress_ : sessionAddress_;
        if (address.isEmpty()) {
            return system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
        }
        const QString name = QStringLiteral("quillbarge-keep-awake-%1-%2")
                                 .arg(system ? QStringLiteral("system") : QStringLiteral("session"))
                                 .arg(reinterpret_cast<std::uintptr_t>(this));
        return QDBusConnection::connectToBus(address, name);
    }

    // While the way is unknown, login1 is tried first. Once the way is none, turning on asks
    // nothing at all.
    void request() {
        switch (way_) {
            case Way::unknown:
            case Way::login1:
                requestLogin();
                break;
            case Way::screenSaver:
                requestScreenSaver();
                break;
            case Way::none:
                break;
        }
    }

    // The watcher and its handler are owned by context_, so destroying the lock also drops any
    // reply still to come. deleteLater is used because the watcher is still emitting finished when
    // the handler runs.
    template <class Reply, class OnReply>
    void call(QDBusConnection connection, const QDBusMessage& message, OnReply onReply) {
        pending_ = true;
        auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(message), &context_);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                         [this, watcher, onReply] {
                             watcher->deleteLater();
                             pending_ = false;
                             onReply(QDBusPendingReply<Reply>(*watcher));
                         });
    }

    void requestLogin() {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        message << QStringLiteral("sleep:idle") << applicationName << reason
                << QStringLiteral("block");
        call<QDBusUnixFileDescriptor>(
            bus(true), message, [this](const QDBusPendingReply<QDBusUnixFileDescriptor>& reply) {
                // The fallback happens only while the way is still unknown. Once login1 has
                // worked, a later failure simply leaves the lock off.
                if (reply.isError() || !reply.value().isValid()) {
                    if (way_ == Way::unknown) {
                        requestScreenSaver();
                    }
                    return;
                }
                way_ = Way::login1;
                // If the caller turned the lock off while waiting, the descriptor is not stored,
                // so the inhibitor ends when the reply is dropped.
                if (wanted_) {
                    loginLock_ = reply.value();
                }
            });
    }

    void requestScreenSaver() {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
        message << applicationName << reason;
        call<uint>(bus(false), message, [this](const QDBusPendingReply<uint>& reply) {
            if (reply.isError()) {
                // If neither service has answered, the way becomes none and nothing is asked
                // again. A screen saver that worked before stays the chosen way.
                if (way_ == Way::unknown) {
                    way_ = Way::none;
                }
                return;
            }
            way_ = Way::screenSaver;
            // A cookie arriving after setEnabled(false) is handed back at once, so no inhibitor
            // outlives the wish.
            if (wanted_) {
                cookie_ = reply.value();
            } else {
                unInhibitScreenSaver(reply.value());
            }
        });
    }

    void unInhibitScreenSaver(uint cookie) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
        message << cookie;
        // NoBlock sends without waiting for an answer, so the call returns at once, even from the
        // destructor.
        bus(false).call(message, QDBus::NoBlock);
    }

    const QString systemAddress_;
    const QString sessionAddress_;
    // Receives the replies; goes with the lock, so a late reply finds nobody.
    QObject context_;
    Way way_ = Way::unknown;
    bool wanted_ = false;
    bool pending_ = false;
    // At most one of loginLock_ and cookie_ is set, matching way_.
    std::optional<QDBusUnixFileDescriptor> loginLock_;
    std::optional<uint> cookie_;
};

}  // namespace

std::shared_ptr<KeepAwake> dbusKeepAwake(const QString& systemBusAddress,
                                         const QString& sessionBusAddress) {
    return std::make_shared<DBusKeepAwake>(systemBusAddress, sessionBusAddress);
}

std::shared_ptr<KeepAwake> KeepAwake::system() {
    return dbusKeepAwake();
}

}  // namespace quillbarge::platform

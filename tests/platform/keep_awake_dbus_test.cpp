// The D-Bus keep-awake lock against a private message bus with stand-in services.

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include "platform/keep_awake_dbus.h"

namespace quillbarge::platform {
namespace {

// Runs the Qt event loop in 10 ms slices until condition holds and gives up after 10 s; D-Bus
// calls and replies are handled only while events are processed.
bool waitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A message bus of the test's own, ended with the object.
class PrivateBus {
  public:
    // Starts dbus-daemon in the foreground with --print-address and takes its first output line as
    // the bus address. If the daemon fails to start or prints nothing within 10 s, address_ stays
    // empty and SetUp fails the test.
    PrivateBus() {
        daemon_.setProgram(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                              QStringLiteral("--print-address")});
        daemon_.start();
        if (daemon_.waitForStarted() && daemon_.waitForReadyRead(10000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    // Kills the daemon and waits for it, so no bus outlives the test.
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    const QString& address() const { return address_; }

  private:
    QProcess daemon_;
    QString address_;
};

// Answers the calls of one object path and records them.
class StandInObject : public QDBusVirtualObject {
  public:
    using Handler = std::function<QVariantList(const QDBusMessage&)>;
    explicit StandInObject(Handler handler) : handler_(std::move(handler)) {}

    // Records each call, then replies to that same message with the list its handler returns;
    // returning true marks the message as handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.push_back(message);
        connection.send(message.createReply(handler_(message)));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    std::vector<QDBusMessage> calls;

  private:
    Handler handler_;
};

class KeepAwakeDBus : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            GTEST_SKIP() << "no dbus-daemon on this machine";
        }
        ASSERT_FALSE(bus.address().isEmpty()) << "the private bus did not start";
        service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("stand-in"));
        ASSERT_TRUE(service.isConnected());
    }
    // Disconnects the named connection so the next test can open a fresh one under that name.
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("stand-in")); }

    // argc and argv are declared before app because QCoreApplication keeps references to them for
    // its whole lifetime.
    int argc = 1;
    char name[8] = "tests";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    PrivateBus bus;
    // Starts as an unconnected connection and is replaced in SetUp.
    QDBusConnection service{QString()};
};

TEST_F(KeepAwakeDBus, Login1InhibitsSleepAndIdleUntilTheLockGoesOff) {
    int pipeEnds[2];
    // The Inhibit reply carries the pipe's read end; the test keeps the write end to see when the
    // last reader closes.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    StandInObject login([&](const QDBusMessage&) {
        // QDBusUnixFileDescriptor keeps its own duplicate, so after the close the only read ends
        // left are that handle's and whatever copy the lock receives.
        QDBusUnixFileDescriptor handle(pipeEnds[0]);
        ::close(pipeEnds[0]);
        return QVariantList{QVariant::fromValue(handle)};
    });
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &login));

    // Both bus addresses point at the private bus, so the lock reaches only the services
    // registered here.
    auto lock = dbusKeepAwake(bus.address(), bus.address());
    lock->setEnabled(true);
    ASSERT_TRUE(waitFor([&] { return login.calls.size() == 1; }));
    const QDBusMessage& call = login.calls.front();
    EXPECT_EQ(call.interface(), QStringLiteral("org.freedesktop.login1.Manager"));
    EXPECT_EQ(call.member(), QStringLiteral("Inhibit"));
    ASSERT_EQ(call.arguments().size(), 4);
    // Only the first and last of the four arguments are checked.
    EXPECT_EQ(call.arguments()[0].toString(), QStringLiteral("sleep:idle"));
    EXPECT_EQ(call.arguments()[3].toString(), QStringLiteral("block"));

    // The inhibitor lasts while a reader of the pipe is open: only the lock holds one.
    auto released = [&] {
        // poll with a timeout of 0 returns at once; POLLERR on the write end means every reader,
        // including the lock's descriptor, has closed.
        pollfd p{pipeEnds[1], 0, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
    };
    // Processes pending events, such as the Inhibit reply, before the lock is enabled a second
    // time.
    QCoreApplication::processEvents();
    lock->setEnabled(true);  // taking it again changes nothing
    EXPECT_EQ(login.calls.size(), 1u);
    // Disabling must close the received descriptor, which waitFor(released) then observes.
    lock->setEnabled(false);
    EXPECT_TRUE(waitFor(released));
    ::close(pipeEnds[1]);
}

TEST_F(KeepAwakeDBus, WithoutLogin1TheScreenSaverIsInhibited) {
    StandInObject screenSaver([](const QDBusMessage& message) {
        // Inhibit gets the cookie 42; any other call, such as UnInhibit, gets an empty reply.
        return message.member() == QLatin1String("Inhibit") ? QVariantList{QVariant::fromValue(42u)}
                                                            : QVariantList{};
    });
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                              &screenSaver));

    // With no login1 service owned on this bus, the test expects the screen saver to receive the
    // call instead.
    auto lock = dbusKeepAwake(bus.address(), bus.address());
    lock->setEnabled(true);
    ASSERT_TRUE(waitFor([&] { return screenSaver.calls.size() == 1; }));
    EXPECT_EQ(screenSaver.calls[0].member(), QStringLiteral("Inhibit"));
    // Two arguments are sent; their values are not checked.
    EXPECT_EQ(screenSaver.calls[0].arguments().size(), 2);
    // Released before or after the cookie arrives, the cookie is handed back.
    lock->setEnabled(false);
    ASSERT_TRUE(waitFor([&] { return screenSaver.calls.size() == 2; }));
    EXPECT_EQ(screenSaver.calls[1].member(), QStringLiteral("UnInhibit"));
    // UnInhibit must carry the same cookie, 42, that the Inhibit reply returned.
    EXPECT_EQ(screenSaver.calls[1].arguments().value(0).toUInt(), 42u);
}

}  // namespace
}  // namespace quillbarge::platform

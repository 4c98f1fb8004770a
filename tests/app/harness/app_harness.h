#pragma once

// Drives the real application views under the offscreen platform: starts the root view
// as the program does, finds items by objectName, clicks them and waits for conditions.

#include <functional>
#include <memory>
#include <string>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QByteArray>
#include <QPointF>
#include <QSize>
#include <QStringList>

#include "app/app_context.h"

namespace quillbarge::test {

// Everything a test needs to look at or press; each returns nothing when absent.
QQuickItem* findItem(QQuickItem* root, const QString& objectName, bool visibleOnly = true);

// Processes events until the condition holds or the time-out (ms) passes.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// Sets an environment variable for the life of the object.
class EnvironmentOverride {
  public:
    EnvironmentOverride(const char* name, const QByteArray& value) : name_(name) {
        qputenv(name_, value);
    }
    ~EnvironmentOverride() { qunsetenv(name_); }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

  private:
    const char* name_;
};

class AppHarness {
  public:
    // The launcher's window size in units of 96 DPI.
    static constexpr QSize launcherSize{1280, 720};

    // Starts the application in an offscreen view of the given size (the launcher's by
    // default); beforeLoad, when given, sees the view's engine before the root view loads.
    explicit AppHarness(QStringList arguments = {}, AppServices services = {},
                        QSize windowSize = launcherSize,
                        const std::function<void(QQmlEngine&)>& beforeLoad = {});
    ~AppHarness();

    QQuickView& view() { return *view_; }
    AppContext& app() { return *context_; }
    UserInputs& inputs() { return *context_->userInputs(); }

    // Stores what a verified Notion connection leaves in UserInputs: the secret, and the
    // web address of the shared page with that (dashed or plain) id.
    void connectToNotion(const std::string& secret, const std::string& pageId);

    // The first visible item of that name anywhere in the window (screens, popups).
    QQuickItem* find(const QString& objectName) const;
    // Waits until a visible item of that name exists; nothing after the time-out.
    QQuickItem* waitFor(const QString& objectName, int timeoutMs = 10000) const;
    // The screen on top of the route stack.
    QQuickItem* currentScreen() const;
    // Waits until the screen of that name is on top and its transition has ended.
    bool waitForScreen(const QString& objectName, int timeoutMs = 60000) const;
    // A left click in the middle of the item, scrolled into view first.
    void click(QQuickItem* item);
    // The same at a point of the item, in its own coordinates.
    void click(QQuickItem* item, QPointF at);
    // Waits for the named item, then clicks it; false when it never appeared or is disabled.
    bool clickNamed(const QString& objectName);
    // Waits until the named item is there and enabled, then clicks it; false when that does
    // not happen in time.
    bool clickWhenEnabled(const QString& objectName, int timeoutMs = 60000);
    // The text of a Label, TextField, Button, ... ("text" property).
    QString textOf(const QString& objectName) const;
    // Waits until the popup (a Drawer or Dialog, found by objectName among the window's
    // objects) has finished opening.
    bool waitForPopupOpened(const QString& objectName) const;
    QObject* findPopup(const QString& objectName) const;
    // Waits until no popup of the window is opening or closing.
    bool waitForPopupsSettled() const;
    // Waits until every running transition of the route stack has ended.
    bool waitForStackIdle() const;

  private:
    std::unique_ptr<QQuickView> view_;
    std::unique_ptr<AppContext> context_;
};

}  // namespace quillbarge::test

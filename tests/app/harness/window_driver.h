#pragma once

// Drives a real application window as a person would: finds items by objectName, scrolls
// them into view and clicks them, and waits for conditions. No test framework: the screen
// tests (through AppHarness) and the window benchmark share it.

#include <functional>

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace quillbarge::test {

// The first item of that name in the tree under root, topmost first; nothing when absent.
QQuickItem* findItem(QQuickItem* root, const QString& objectName, bool visibleOnly = true);

// Processes events until the condition holds or the time-out (ms) passes.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

class WindowDriver {
  public:
    explicit WindowDriver(QQuickWindow* window = nullptr) : window_(window) {}

    QQuickWindow* window() const { return window_; }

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

  protected:
    void setWindow(QQuickWindow* window) { window_ = window; }

  private:
    QQuickWindow* window_;
};

}  // namespace quillbarge::test

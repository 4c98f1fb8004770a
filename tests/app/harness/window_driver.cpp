#include "tests/app/harness/window_driver.h"

#include <QCoreApplication>
#include <QTest>

#include "app/helpers/keyboard_navigation.h"

namespace quillbarge::test {

QQuickItem* findItem(QQuickItem* root, const QString& objectName, bool visibleOnly) {
    if (!root || (visibleOnly && !root->isVisible())) {
        return nullptr;
    }
    if (root->objectName() == objectName) {
        return root;
    }
    // Later children are drawn above earlier ones: popups and pushed screens come last.
    const auto children = root->childItems();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (QQuickItem* found = findItem(*it, objectName, visibleOnly)) {
            return found;
        }
    }
    return nullptr;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

QQuickItem* WindowDriver::find(const QString& objectName) const {
    return findItem(window_->contentItem(), objectName);
}

QQuickItem* WindowDriver::waitFor(const QString& objectName, int timeoutMs) const {
    QQuickItem* found = nullptr;
    waitUntil([&] { return (found = find(objectName)) != nullptr; }, timeoutMs);
    return found;
}

QQuickItem* WindowDriver::currentScreen() const {
    QQuickItem* stack = findItem(window_->contentItem(), QStringLiteral("routeStack"));
    return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
}

bool WindowDriver::waitForScreen(const QString& objectName, int timeoutMs) const {
    return waitUntil(
               [&] {
                   QQuickItem* screen = currentScreen();
                   return screen && screen->objectName() == objectName;
               },
               timeoutMs) &&
           waitForStackIdle();
}

void WindowDriver::click(QQuickItem* item) {
    click(item, QPointF(item->width() / 2, item->height() / 2));
}

void WindowDriver::click(QQuickItem* item, QPointF at) {
    // Positions follow late arrivals (an instructions text that just loaded) only when the
    // window lays itself out; rendering a frame makes it do so now.
    QCoreApplication::processEvents();
    window_->grabWindow();
    // As a person scrolls to a button below the fold before pressing it.
    KeyboardNavigation::scrollIntoView(item);
    window_->grabWindow();
    QTest::mouseClick(window_, Qt::LeftButton, {}, item->mapToScene(at).toPoint());
}

bool WindowDriver::clickNamed(const QString& objectName) {
    QQuickItem* item = waitFor(objectName);
    if (!item || !item->isEnabled()) {
        return false;
    }
    waitForStackIdle();
    waitForPopupsSettled();
    click(item);
    return true;
}

bool WindowDriver::clickWhenEnabled(const QString& objectName, int timeoutMs) {
    const bool ready = waitUntil(
        [&] {
            QQuickItem* item = find(objectName);
            return item && item->isEnabled();
        },
        timeoutMs);
    return ready && clickNamed(objectName);
}

QString WindowDriver::textOf(const QString& objectName) const {
    QQuickItem* item = find(objectName);
    return item ? item->property("text").toString() : QString();
}

QObject* WindowDriver::findPopup(const QString& objectName) const {
    // Popups are QObjects, not items: look through the children of every visible item,
    // topmost first, so the current screen's popup wins over those of screens beneath.
    std::function<QObject*(QQuickItem*)> search = [&](QQuickItem* item) -> QObject* {
        if (!item->isVisible()) {
            return nullptr;
        }
        const auto items = item->childItems();
        for (auto it = items.crbegin(); it != items.crend(); ++it) {
            if (QObject* found = search(*it)) {
                return found;
            }
        }
        for (QObject* child : item->children()) {
            if (child->objectName() == objectName && !qobject_cast<QQuickItem*>(child)) {
                return child;
            }
        }
        return nullptr;
    };
    return search(window_->contentItem());
}

bool WindowDriver::waitForPopupOpened(const QString& objectName) const {
    return waitUntil([&] {
        QObject* popup = findPopup(objectName);
        return popup && popup->property("opened").toBool();
    });
}

bool WindowDriver::waitForPopupsSettled() const {
    // A popup that is visible but not yet (or no longer) opened is in its enter or exit
    // transition; its modal shade still takes the clicks meant for what lies beneath.
    std::function<bool(QObject*)> moving = [&](QObject* object) {
        if (object->metaObject()->indexOfProperty("opened") >= 0 &&
            !qobject_cast<QQuickItem*>(object) && object->property("visible").toBool() &&
            !object->property("opened").toBool()) {
            return true;
        }
        for (QObject* child : object->children()) {
            if (moving(child)) {
                return true;
            }
        }
        return false;
    };
    return waitUntil([&] { return !moving(window_->contentItem()); });
}

bool WindowDriver::waitForStackIdle() const {
    QQuickItem* stack = findItem(window_->contentItem(), QStringLiteral("routeStack"));
    return waitUntil([&] { return !stack || !stack->property("busy").toBool(); });
}

}  // namespace quillbarge::test

#include "tests/app/harness/app_harness.h"

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QTest>

#include <algorithm>

#include "app/app_main.h"
#include "platform/background_threads.h"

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

AppHarness::AppHarness(QStringList arguments, AppServices services)
    : view_(std::make_unique<QQuickView>()) {
    view_->setGeometry(10, 10, 1280, 720);
    context_ = appMain(*view_, arguments, std::move(services));
    if (!context_) {
        ADD_FAILURE() << "the root view did not load";
        return;
    }
    view_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
}

AppHarness::~AppHarness() {
    // The view goes first: its items refer to the context.
    view_.reset();
    context_.reset();
    // What the launcher does before the application object goes; here it also keeps a
    // test's background work from reaching into the next test.
    platform::endBackgroundThreads();
}

QQuickItem* AppHarness::find(const QString& objectName) const {
    return findItem(view_->contentItem(), objectName);
}

QQuickItem* AppHarness::waitFor(const QString& objectName, int timeoutMs) const {
    QQuickItem* found = nullptr;
    waitUntil([&] { return (found = find(objectName)) != nullptr; }, timeoutMs);
    return found;
}

QQuickItem* AppHarness::currentScreen() const {
    QQuickItem* stack = findItem(view_->contentItem(), QStringLiteral("routeStack"));
    return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
}

namespace {

// Scrolls every flickable ancestor so that the item lies inside its view, as a person
// would scroll to a button below the fold before pressing it.
void scrollIntoView(QQuickItem* item) {
    for (QQuickItem* ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (!ancestor->inherits("QQuickFlickable")) {
            continue;
        }
        QQuickItem* content = ancestor->property("contentItem").value<QQuickItem*>();
        if (!content) {
            continue;
        }
        // Not boundingRect(): text items report the extent of their text there.
        const QRectF box =
            item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const qreal viewHeight = ancestor->height();
        const qreal contentHeight = ancestor->property("contentHeight").toReal();
        qreal y = ancestor->property("contentY").toReal();
        if (box.bottom() > y + viewHeight) {
            y = box.bottom() - viewHeight;
        }
        if (box.top() < y) {
            y = box.top();
        }
        y = std::clamp(y, 0.0, std::max(0.0, contentHeight - viewHeight));
        ancestor->setProperty("contentY", y);
    }
}

}  // namespace

void AppHarness::click(QQuickItem* item) {
    // Positions follow late arrivals (an instructions text that just loaded) only when the
    // window lays itself out; rendering a frame makes it do so now.
    QCoreApplication::processEvents();
    view_->grabWindow();
    scrollIntoView(item);
    view_->grabWindow();
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centre.toPoint());
}

bool AppHarness::clickNamed(const QString& objectName) {
    QQuickItem* item = waitFor(objectName);
    if (!item || !item->isEnabled()) {
        return false;
    }
    waitForStackIdle();
    waitForPopupsSettled();
    click(item);
    return true;
}

QString AppHarness::textOf(const QString& objectName) const {
    QQuickItem* item = find(objectName);
    return item ? item->property("text").toString() : QString();
}

QObject* AppHarness::findPopup(const QString& objectName) const {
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
    return search(view_->contentItem());
}

bool AppHarness::waitForPopupOpened(const QString& objectName) const {
    return waitUntil([&] {
        QObject* popup = findPopup(objectName);
        return popup && popup->property("opened").toBool();
    });
}

bool AppHarness::waitForPopupsSettled() const {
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
    return waitUntil([&] { return !moving(view_->contentItem()); });
}

bool AppHarness::waitForStackIdle() const {
    QQuickItem* stack = findItem(view_->contentItem(), QStringLiteral("routeStack"));
    return waitUntil([&] { return !stack || !stack->property("busy").toBool(); });
}

}  // namespace quillbarge::test

#include "app/helpers/keyboard_navigation.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>

namespace quillbarge {

namespace {

// Room around a control for its focus mark when it is scrolled into view.
constexpr qreal kMarkRoom = KeyboardNavigation::kMarkOutset + 3;

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

bool isInPopup(QQuickItem* item) {
    for (; item; item = item->parentItem()) {
        if (item->inherits("QQuickPopupItem")) {
            return true;
        }
    }
    return false;
}

// The focus is on a control, or inside a popup, which sees to its own controls.
bool isOnControl(QQuickItem* focused) {
    return focused && (focused->activeFocusOnTab() || isInPopup(focused));
}

bool isScrollingPage(QQuickItem* item) {
    return item->inherits("QQuickFlickable") && item->isVisible() &&
           item->property("contentHeight").toReal() > item->height() + 0.5;
}

// Moves the scrolling page to contentY = y, kept within its content.
void scrollTo(QQuickItem* page, qreal y) {
    const qreal origin = page->property("originY").toReal();
    const qreal contentHeight = page->property("contentHeight").toReal();
    y = std::clamp(y, origin, origin + std::max(0.0, contentHeight - page->height()));
    page->setProperty("contentY", y);
}

}  // namespace

void KeyboardNavigation::setWindow(QQuickWindow* window) {
    if (window == window_) {
        return;
    }
    if (window_) {
        window_->removeEventFilter(this);
        disconnect(window_, nullptr, this, nullptr);
    }
    window_ = window;
    if (window_) {
        window_->installEventFilter(this);
        connect(window_, &QQuickWindow::activeFocusItemChanged, this,
                &KeyboardNavigation::updateFocusItem);
        connect(window_, &QQuickWindow::activeFocusItemChanged, this,
                &KeyboardNavigation::onActiveFocusChanged);
        connect(window_, &QQuickWindow::widthChanged, this,
                &KeyboardNavigation::updateFocusMarkRect);
    }
    emit windowChanged();
    updateFocusItem();
}

QQuickItem* KeyboardNavigation::focusFrame() const {
    if (!focusItem_) {
        return nullptr;
    }
    QQuickItem* body = nullptr;
    if (focusItem_->inherits("QQuickButton")) {
        body = focusItem_->property("background").value<QQuickItem*>();
    } else if (focusItem_->inherits("QQuickCheckBox") &&
               focusItem_->property("text").toString().isEmpty()) {
        // Its words stand beside it: the mark goes round the box and keeps clear of them.
        body = focusItem_->property("indicator").value<QQuickItem*>();
    }
    return body && body->width() > 0 && body->height() > 0 ? body : focusItem_.data();
}

void KeyboardNavigation::leavePage(QQuickItem* page) {
    focusOfPages_.removeIf([](const PageFocus& entry) { return !entry.page; });
    QQuickItem* focused = window_ ? window_->activeFocusItem() : nullptr;
    if (page) {
        focusOfPages_.append(
            PageFocus{page, focused && page->isAncestorOf(focused) ? focused : nullptr});
    }
}

void KeyboardNavigation::enterPage(QQuickItem* page) {
    currentPage_ = page;
    if (!page) {
        return;
    }
    page->forceActiveFocus(Qt::OtherFocusReason);
    // Later: some controls of a page arrive from the event loop (the links of a help text,
    // read after the page is made), and one of them may be the first.
    QMetaObject::invokeMethod(this, &KeyboardNavigation::focusRequestedControlIfAdrift,
                              Qt::QueuedConnection);
}

void KeyboardNavigation::returnToPage(QQuickItem* page) {
    currentPage_ = page;
    if (!page) {
        return;
    }
    QQuickItem* focus = nullptr;
    for (qsizetype i = focusOfPages_.size() - 1; i >= 0; --i) {
        if (focusOfPages_[i].page == page) {
            focus = focusOfPages_[i].focus;
            focusOfPages_.remove(i, focusOfPages_.size() - i);
            break;
        }
    }
    if (focus && focus->isEnabled() && page->isAncestorOf(focus)) {
        focus->forceActiveFocus(Qt::OtherFocusReason);
    } else {
        page->forceActiveFocus(Qt::OtherFocusReason);
        focusFirstControlIfAdrift();
    }
}

QQuickItem* KeyboardNavigation::firstControlOf(QQuickItem* screen) {
    if (!screen) {
        return nullptr;
    }
    // The title bar and the page are siblings inside the screen; the page is its
    // content item.
    auto* page = screen->property("contentItem").value<QQuickItem*>();
    QQuickItem* firstOfScreen = nullptr;
    // Tab's order walks the screen's items one after the other; it wraps round to the
    // first when the screen holds every control of the window.
    for (QQuickItem* item = screen->nextItemInFocusChain(true);
         item && item != screen && item != firstOfScreen && screen->isAncestorOf(item);
         item = item->nextItemInFocusChain(true)) {
        if (page && page->isAncestorOf(item)) {
            return item;
        }
        if (!firstOfScreen) {
            firstOfScreen = item;
        }
    }
    return firstOfScreen;
}

void KeyboardNavigation::focusFirstControlIfAdrift() {
    if (!window_ || isOnControl(window_->activeFocusItem())) {
        return;
    }
    if (QQuickItem* first = firstControlOf(currentPage_)) {
        first->forceActiveFocus(Qt::OtherFocusReason);
    }
}

void KeyboardNavigation::focusRequestedControlIfAdrift() {
    if (!window_ || !currentPage_ || isOnControl(window_->activeFocusItem())) {
        return;
    }
    // The first screen enters before the window holds it: the control that asks for the
    // focus has it within its screen, but the window gives it no active focus.
    QQuickItem* requested = currentPage_;
    while (requested->isFocusScope() && requested->scopedFocusItem()) {
        requested = requested->scopedFocusItem();
    }
    if (requested != currentPage_ && requested->activeFocusOnTab() && requested->isEnabled() &&
        requested->isVisible()) {
        requested->forceActiveFocus(Qt::OtherFocusReason);
        return;
    }
    focusFirstControlIfAdrift();
}

void KeyboardNavigation::onActiveFocusChanged() {
    QQuickItem* focused = window_ ? window_->activeFocusItem() : nullptr;
    const bool inPopup = focused && isInPopup(focused);
    if (inPopup && !focusInPopup_) {
        popupOpener_ = lastControl_;
    }
    if (!inPopup && focused && focused->activeFocusOnTab()) {
        lastControl_ = focused;
    }
    if (focusInPopup_ && !inPopup) {
        // Once the popup has let go: it hands the focus to the window on its way out.
        QMetaObject::invokeMethod(this, &KeyboardNavigation::returnFocusFromPopup,
                                  Qt::QueuedConnection);
    }
    focusInPopup_ = inPopup;
}

void KeyboardNavigation::returnFocusFromPopup() {
    if (!window_ || isOnControl(window_->activeFocusItem())) {
        return;
    }
    QQuickItem* opener = popupOpener_;
    popupOpener_ = nullptr;
    if (opener && currentPage_ && currentPage_->isAncestorOf(opener) && opener->isEnabled() &&
        opener->isVisible()) {
        opener->forceActiveFocus(Qt::OtherFocusReason);
    } else {
        focusFirstControlIfAdrift();
    }
}

void KeyboardNavigation::scrollIntoView(QQuickItem* item) {
    for (QQuickItem* ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (!ancestor->inherits("QQuickFlickable")) {
            continue;
        }
        auto* content = ancestor->property("contentItem").value<QQuickItem*>();
        if (!content) {
            continue;
        }
        // Not boundingRect(): text items report the extent of their text there.
        const QRectF box = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()))
                               .adjusted(0, -kMarkRoom, 0, kMarkRoom);
        qreal y = ancestor->property("contentY").toReal();
        if (box.bottom() > y + ancestor->height()) {
            y = box.bottom() - ancestor->height();
        }
        if (box.top() < y) {
            y = box.top();
        }
        scrollTo(ancestor, y);
    }
}

QQuickItem* KeyboardNavigation::pageToScroll(QQuickItem* focused) {
    for (QQuickItem* ancestor = focused; ancestor; ancestor = ancestor->parentItem()) {
        if (isScrollingPage(ancestor)) {
            return ancestor;
        }
    }
    // Outside the scrolling part (a button row, the title bar): the first scrolling part of
    // the screen or popup that holds the focus, or of the whole window.
    QQuickItem* scope = focused;
    while (scope && scope->parentItem() && !scope->inherits("QQuickPage") &&
           !scope->inherits("QQuickPopupItem")) {
        scope = scope->parentItem();
    }
    QList<QQuickItem*> queue;
    if (scope) {
        queue.append(scope);
    }
    while (!queue.isEmpty()) {
        QQuickItem* item = queue.takeFirst();
        if (isScrollingPage(item)) {
            return item;
        }
        for (QQuickItem* child : item->childItems()) {
            if (child->isVisible()) {
                queue.append(child);
            }
        }
    }
    return nullptr;
}

bool KeyboardNavigation::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            setKeyboardInUse(false);
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (isModifierKey(key->key())) {
                break;
            }
            setKeyboardInUse(true);
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if (modifiers != Qt::NoModifier) {
                break;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (key->isAutoRepeat()) {
                    // One press per key press, as with Space.
                    QQuickItem* focused = window_ ? window_->activeFocusItem() : nullptr;
                    return focused && focused->inherits("QQuickAbstractButton");
                }
                return pressFocusedButton() || QObject::eventFilter(watched, event);
            }
            if (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp) {
                return scrollPage(key->key() == Qt::Key_PageDown) ||
                       QObject::eventFilter(watched, event);
            }
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardNavigation::setKeyboardInUse(bool inUse) {
    if (inUse != keyboardInUse_) {
        keyboardInUse_ = inUse;
        updateFocusItem();
    }
}

void KeyboardNavigation::updateFocusItem() {
    QQuickItem* focused = window_ ? window_->activeFocusItem() : nullptr;
    QQuickItem* shown = keyboardInUse_ && focused && focused->activeFocusOnTab() ? focused : nullptr;
    if (shown == focusItem_) {
        return;
    }
    for (const auto& connection : focusConnections_) {
        disconnect(connection);
    }
    focusConnections_.clear();
    focusItem_ = shown;
    if (shown) {
        focusConnections_.append(connect(shown, &QObject::destroyed, this, [this] {
            emit focusItemChanged();
            updateFocusMarkRect();
        }));
        // The mark follows the control's size and place across the page.
        for (QQuickItem* item : {shown, focusFrame()}) {
            focusConnections_.append(connect(item, &QQuickItem::xChanged, this,
                                             &KeyboardNavigation::updateFocusMarkRect));
            focusConnections_.append(connect(item, &QQuickItem::widthChanged, this,
                                             &KeyboardNavigation::updateFocusMarkRect));
            focusConnections_.append(connect(item, &QQuickItem::heightChanged, this,
                                             &KeyboardNavigation::updateFocusMarkRect));
        }
        scrollIntoView(shown);
        // Once more when the window has laid out its items for the next frame: on a page
        // that has just been made, the control may still move down. A page scrolled by
        // the user before that frame stays where the user put it (see scrollPage).
        disconnect(followUpScroll_);
        followUpScroll_ = connect(
            window_, &QQuickWindow::afterAnimating, this,
            [this, item = QPointer<QQuickItem>(shown)] {
                if (item && item == focusItem_) {
                    scrollIntoView(item);
                }
            },
            Qt::SingleShotConnection);
    }
    emit focusItemChanged();
    updateFocusMarkRect();
}

void KeyboardNavigation::updateFocusMarkRect() {
    QRectF rect;
    if (focusItem_) {
        QQuickItem* frame = focusFrame();
        rect = frame->mapRectToItem(focusItem_, QRectF(0, 0, frame->width(), frame->height()))
                   .adjusted(-kMarkOutset, -kMarkOutset, kMarkOutset, kMarkOutset);
        // Only sideways: pages scroll up and down under the mark, and a control that takes
        // the focus is scrolled into view with room for it.
        for (QQuickItem* ancestor = focusItem_->parentItem(); ancestor;
             ancestor = ancestor->parentItem()) {
            if (!ancestor->clip()) {
                continue;
            }
            const QRectF bounds = ancestor->mapRectToItem(
                focusItem_, QRectF(0, 0, ancestor->width(), ancestor->height()));
            rect.setLeft(std::max(rect.left(), bounds.left()));
            rect.setRight(std::min(rect.right(), bounds.right()));
        }
    }
    if (rect != focusMarkRect_) {
        focusMarkRect_ = rect;
        emit focusMarkRectChanged();
    }
}

bool KeyboardNavigation::pressFocusedButton() {
    QQuickItem* focused = window_ ? window_->activeFocusItem() : nullptr;
    if (!focused || !focused->inherits("QQuickAbstractButton")) {
        return false;
    }
    // A button takes Space as its key: pressed on the key's press, clicked on its release.
    QPointer<QQuickItem> button(focused);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &press);
    if (button) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(button, &release);
    }
    return true;
}

bool KeyboardNavigation::scrollPage(bool down) {
    if (!window_) {
        return false;
    }
    QQuickItem* focused = window_->activeFocusItem();
    QQuickItem* page = pageToScroll(focused ? focused : window_->contentItem());
    if (!page) {
        return false;
    }
    disconnect(followUpScroll_);
    // A page less a line or two, so the reader keeps a line of context.
    const qreal step = std::max(page->height() - 48, page->height() / 2);
    scrollTo(page, page->property("contentY").toReal() + (down ? step : -step));
    return true;
}

}  // namespace quillbarge

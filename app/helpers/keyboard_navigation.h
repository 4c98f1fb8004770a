#pragma once

// What a keyboard user needs from every screen, in one place for the whole window instead
// of in each view:
// - which control holds the keyboard focus, for the one focus mark (FocusRing.qml); it is
//   shown from the first key press until the next pointer press, as browsers do;
// - Return and Enter press the focused button, check box or entry as Space does (text
//   fields keep Return for themselves);
// - a control that receives the focus by keyboard is scrolled into view in every page
//   that holds it, and Page Up / Page Down scroll the page of the focused control;
// - a screen that is pushed puts the focus on the first control of its page (after its
//   title bar), unless one of its controls asks for it (`focus: true`); one that is
//   shown again by going back gets back the control that had it;
// - when a popup (dialog, statement, drawer) closes, the control that had the focus
//   before it opened gets it back, or the page's first control when that one can no
//   longer take it.

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>

namespace quillbarge {

class KeyboardNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    // The control that holds the focus while the keyboard is in use; none otherwise.
    Q_PROPERTY(QQuickItem* focusItem READ focusItem NOTIFY focusItemChanged)
    // Where the mark goes, in focusItem's coordinates: a few units around the control's
    // visible body (a button's background: a Material button keeps an empty band above
    // and below it; the box of a check box whose words stand beside it), drawn
    // inwards where a page that clips its content would cut it off at the side.
    Q_PROPERTY(QRectF focusMarkRect READ focusMarkRect NOTIFY focusMarkRectChanged)

  public:
    explicit KeyboardNavigation(QObject* parent = nullptr) : QObject(parent) {}

    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);
    QQuickItem* focusItem() const { return focusItem_; }
    QRectF focusMarkRect() const { return focusMarkRect_; }

    // The distance of the mark's outer edge from the control's body.
    static constexpr qreal kMarkOutset = 5;

    // Before another screen is pushed above it: the page keeps the control that has the
    // focus, for the way back.
    Q_INVOKABLE void leavePage(QQuickItem* page);
    // A newly pushed screen takes the focus, on the control that asks for it or on the
    // first control of its page.
    Q_INVOKABLE void enterPage(QQuickItem* page);
    // Back on a screen: the control that had the focus gets it again, while it can;
    // otherwise the first control of its page.
    Q_INVOKABLE void returnToPage(QQuickItem* page);

    // Scrolls every scrolling page that holds the item until the item lies inside it.
    static void scrollIntoView(QQuickItem* item);
    // The scrolling page that Page Up / Page Down move while this item has the focus.
    static QQuickItem* pageToScroll(QQuickItem* focused);
    // The first control that Tab reaches in the screen's page, below its title bar; the
    // first one of the whole screen when the page has none; nothing when neither has one.
    static QQuickItem* firstControlOf(QQuickItem* screen);

  signals:
    void windowChanged();
    void focusItemChanged();
    void focusMarkRectChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setKeyboardInUse(bool inUse);
    void updateFocusItem();
    void updateFocusMarkRect();
    QQuickItem* focusFrame() const;
    bool pressFocusedButton();
    bool scrollPage(bool down);
    void onActiveFocusChanged();
    // Puts the focus on the first control of the current screen while the focus is on no
    // control of the window.
    void focusFirstControlIfAdrift();
    // The same, but on the control of the current screen that asks for the focus when
    // there is one.
    void focusRequestedControlIfAdrift();
    void returnFocusFromPopup();

    QPointer<QQuickWindow> window_;
    QPointer<QQuickItem> focusItem_;
    QList<QMetaObject::Connection> focusConnections_;
    QRectF focusMarkRect_;
    bool keyboardInUse_ = false;
    struct PageFocus {
        QPointer<QQuickItem> page;
        QPointer<QQuickItem> focus;
    };
    // The screens beneath the current one, each with the control that had the focus.
    QList<PageFocus> focusOfPages_;
    // The screen on top.
    QPointer<QQuickItem> currentPage_;
    // The last control outside popups that held the focus, and the one that held it when
    // the open popups took the focus.
    QPointer<QQuickItem> lastControl_;
    QPointer<QQuickItem> popupOpener_;
    bool focusInPopup_ = false;
    // The second scroll into view of the control that took the focus, due with the next
    // frame; dropped when the focus moves on or the user scrolls the page first.
    QMetaObject::Connection followUpScroll_;
};

}  // namespace quillbarge

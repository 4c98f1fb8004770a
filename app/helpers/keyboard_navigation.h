#pragma once

// What a keyboard user needs from every screen, in one place for the whole window instead
// of in each view:
// - which control holds the keyboard focus, for the one focus mark (FocusRing.qml); it is
//   shown from the first key press until the next pointer press, as browsers do;
// - Return and Enter press the focused button, check box or entry as Space does (text
//   fields keep Return for themselves);
// - a control that receives the focus by keyboard is scrolled into view in every page
//   that holds it, and Page Up / Page Down scroll the page of the focused control;
// - a screen that is pushed takes the focus, and one that is shown again by going back
//   gets back the control that had it.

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
    // visible body (a Material button keeps an empty band above and below it), drawn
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
    // A newly pushed screen takes the focus, so that Tab starts at its top.
    Q_INVOKABLE void enterPage(QQuickItem* page);
    // Back on a screen: the control that had the focus gets it again, while it can.
    Q_INVOKABLE void returnToPage(QQuickItem* page);

    // Scrolls every scrolling page that holds the item until the item lies inside it.
    static void scrollIntoView(QQuickItem* item);
    // The scrolling page that Page Up / Page Down move while this item has the focus.
    static QQuickItem* pageToScroll(QQuickItem* focused);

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
};

}  // namespace quillbarge

#pragma once

// The base of every screen's state class. The view creates its state object and hands it
// the application context and the view's own root item; ready() runs once both are set.
// A state object lives exactly as long as its screen: asynchronous work that completes
// after the screen was closed must check a QPointer to the state and change nothing.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>

#include "app/app_context.h"

namespace quillbarge {

class ScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS

    Q_PROPERTY(quillbarge::AppContext* app READ app WRITE setApp NOTIFY appChanged REQUIRED)
    // The screen's root item: the place where its dialogs and snack bars appear.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)

  public:
    explicit ScreenState(QObject* parent = nullptr) : QObject(parent) {}

    AppContext* app() const { return app_; }
    void setApp(AppContext* app) {
        app_ = app;
        emit appChanged();
    }
    QQuickItem* view() const { return view_; }
    void setView(QQuickItem* view) {
        view_ = view;
        emit viewChanged();
    }

    UserInputs* userInputs() const { return app_ ? app_->userInputs() : nullptr; }

    void classBegin() override {}
    void componentComplete() override { ready(); }

  signals:
    void appChanged();
    void viewChanged();

  protected:
    // Called once, when the view has set every property.
    virtual void ready() {}

  private:
    QPointer<AppContext> app_;
    QPointer<QQuickItem> view_;
};

}  // namespace quillbarge

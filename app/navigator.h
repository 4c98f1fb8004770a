#pragma once

// Named-route navigation. The route table is fixed; the root view follows the requests
// with its StackView (a fresh screen per push; a pop returns to the screen beneath with
// its state intact). State classes navigate through here too.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

namespace quillbarge {

class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The navigator belongs to the application")

    // The routes on the stack, bottom first; the last one is shown.
    Q_PROPERTY(QStringList stack READ stack NOTIFY stackChanged)
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY stackChanged)

  public:
    // Every route of the application, in the order of the route table.
    static const QStringList& routeTable();

    explicit Navigator(QObject* parent = nullptr);

    const QStringList& stack() const { return stack_; }
    QString currentRoute() const { return stack_.isEmpty() ? QString() : stack_.last(); }

    // Pushes a fresh screen for the route. A name outside the route table does nothing
    // but print one console line.
    Q_INVOKABLE void push(const QString& route);
    // Back to the screen beneath; the first screen is never popped.
    Q_INVOKABLE void pop();

  signals:
    void pushRequested(const QString& route);
    void popRequested();
    void stackChanged();

  private:
    QStringList stack_;
};

}  // namespace quillbarge

/*
 * Keeps the route stack that the QML StackView mirrors. The stack starts with "/"; push checks the
 * name against the fixed route table, appends it and signals the view, and pop removes the top
 * unless only the root is left.
 */
#include "app/navigator.h"

#include <cstdio>

namespace quillbarge {

const QStringList& Navigator::routeTable() {
    static const QStringList table = {
        QStringLiteral("/"),
        QStringLiteral("/notion-auth"),
        QStringLiteral("/file-selection"),
        QStringLiteral("/filter"),
        QStringLiteral("/run"),
        QStringLiteral("/about"),
        QStringLiteral("/settings"),
    };
    return table;
}

// Because the stack starts with the root route, currentRoute is "/" before any push.
Navigator::Navigator(QObject* parent) : QObject(parent), stack_{QStringLiteral("/")} {}

void Navigator::push(const QString& route) {
    if (!routeTable().contains(route)) {
        std::fprintf(stderr, "Navigator: no route named \"%s\"\n", route.toUtf8().constData());
        return;
    }
    // The stack is updated before the signals, so a pushRequested handler that reads currentRoute
    // sees the new route. The same route pushed twice appears twice.
    stack_.append(route);
    emit pushRequested(route);
    emit stackChanged();
}

void Navigator::pop() {
    // With only "/" on the stack, pop changes nothing and emits nothing.
    if (stack_.size() <= 1) {
        return;
    }
    stack_.removeLast();
    emit popRequested();
    emit stackChanged();
}

}  // namespace quillbarge

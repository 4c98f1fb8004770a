// The screens' tests: a widgets application (as the program, for its file dialog) on the
// offscreen platform, and any QML warning fails the test that caused it.

#include <gtest/gtest.h>

#include <cstdio>

#include <QtQml/qqmlextensionplugin.h>
#include <QApplication>

#include "app/app_main.h"
#include "platform/background_threads.h"

Q_IMPORT_QML_PLUGIN(QuillbargePlugin)

namespace {

QtMessageHandler previousHandler = nullptr;

bool isQmlMessage(const QMessageLogContext& context, const QString& message) {
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    return category == "qml" || category == "js" || category.startsWith("qt.qml") ||
           message.contains(QStringLiteral(".qml:")) || message.contains(QStringLiteral("qrc:/"));
}

void failOnQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && isQmlMessage(context, message)) {
        ADD_FAILURE() << "QML warning: " << message.toStdString();
    }
    previousHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillbarge tests"));
    quillbarge::prepareQuickStyle();
    previousHandler = qInstallMessageHandler(failOnQmlWarning);
    const int result = RUN_ALL_TESTS();
    // As the program does: no background thread outlives the application object.
    quillbarge::platform::endBackgroundThreads();
    return result;
}

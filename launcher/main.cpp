// The Linux program: one top-level window titled "Quillbarge", 1280 x 720 at (10, 10) in
// units of 96 DPI scaled to the screen, holding the application's root view. Exits with 0
// when the window is closed and with 1 when it cannot be made.

#include <cmath>
#include <cstdio>

#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>
#include <QIcon>
#include <QQuickView>
#include <QScreen>

#include "app/app_main.h"
#include "app/helpers/deep_links.h"
#include "platform/background_threads.h"

Q_IMPORT_QML_PLUGIN(QuillbargePlugin)

namespace {

int scaled(int units, double factor) {
    return static_cast<int>(std::trunc(units * factor));
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Quillbarge"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quillbarge"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/graphics/app_icon.png")));

    QStringList arguments = QGuiApplication::arguments();
    if (!arguments.isEmpty()) {
        arguments.removeFirst();
    }

    // A link for an instance that already runs goes there; this start then ends quietly.
    if (quillbarge::handDeepLinkToRunningInstance(arguments)) {
        return 0;
    }
    quillbarge::registerDeepLinkScheme(QCoreApplication::applicationFilePath());
    quillbarge::AppServices services;
    services.deepLinks = quillbarge::listenForHandedOverLinks();

    QQuickView view;
    view.setTitle(QStringLiteral("Quillbarge"));
    const double factor = view.screen() ? view.screen()->logicalDotsPerInch() / 96.0 : 1.0;
    view.setGeometry(scaled(10, factor), scaled(10, factor), scaled(1280, factor),
                     scaled(720, factor));

    auto context = quillbarge::appMain(view, arguments, std::move(services));
    if (!context) {
        std::fprintf(stderr, "The window could not be made.\n");
        return 1;
    }
    view.show();
    QGuiApplication::exec();
    // No background thread may outlive the window and the application object.
    quillbarge::platform::endBackgroundThreads();
    return 0;
}

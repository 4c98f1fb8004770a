// The Linux program: one top-level window titled "Quillbarge", 1280 x 720 at (10, 10) in
// units of 96 DPI scaled to the screen (no larger than the screen), holding the
// application's root view. Exits with 0 when the window is closed and with 1 when it
// cannot be made.

#include <cstdio>
#include <memory>

#include <QtQml/qqmlextensionplugin.h>
#include <QApplication>
#include <QIcon>
#include <QQuickView>
#include <QScreen>

#include "app/app_main.h"
#include "app/helpers/deep_links.h"
#include "app/helpers/scene_graph_backend.h"
#include "launcher/window_geometry.h"
#include "platform/background_threads.h"

Q_IMPORT_QML_PLUGIN(QuillbargePlugin)

int main(int argc, char* argv[]) {
    // A widgets application: the file dialog is Qt Widgets' (or the desktop's through it).
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillbarge"));
    QApplication::setOrganizationName(QStringLiteral("Quillbarge"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/graphics/app_icon.png")));

    QStringList arguments = QApplication::arguments();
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

    quillbarge::chooseSceneGraphBackend();
    // The context outlives the view, whose items refer to it until they are gone.
    std::unique_ptr<quillbarge::AppContext> context;
    QQuickView view;
    view.setTitle(QStringLiteral("Quillbarge"));
    QScreen* screen = view.screen();
    view.setGeometry(
        quillbarge::launcherWindowGeometry(screen ? screen->logicalDotsPerInch() / 96.0 : 1.0,
                                           screen ? screen->availableGeometry() : QRect()));

    context = quillbarge::appMain(view, arguments, std::move(services));
    if (!context) {
        std::fprintf(stderr, "The window could not be made.\n");
        return 1;
    }
    view.show();
    QApplication::exec();
    // No background thread may outlive the window and the application object.
    quillbarge::platform::endBackgroundThreads();
    return 0;
}

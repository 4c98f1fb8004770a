/*
 * Builds the application context from the services and loads the root QML view with that context
 * as its "app" property. The order matters: the style is chosen before any QML loads, and the API
 * base is settled before AppContext copies the services. Analytics preferences and the deep-link
 * intake are set up before the view loads, so they have already run when a failed load returns
 * nothing.
 */
#include "app/app_main.h"

#include <cstdio>

#include "app/helpers/deep_links.h"
#include "app/helpers/notion_api_override.h"
#include "app/helpers/scene_graph_backend.h"
#include "app/services/universal_analytics_service.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>

namespace quillbarge {

void prepareQuickStyle() {
    // A function-local static is initialized once per process, so later calls leave the style
    // alone.
    static const bool chosen = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    (void)chosen;
}

std::unique_ptr<AppContext> appMain(QQuickView& view, const QStringList& arguments,
                                    AppServices services) {
    prepareQuickStyle();
    if (services.notionApiBase.empty()) {
        services.notionApiBase = notionApiBaseFromEnvironment();
    }
    auto context = std::make_unique<AppContext>(std::move(services));
    UniversalAnalytics::usePreferences(context->services().preferences);
    initDeepLinks(arguments, *context, context->services().deepLinks);

    // The module's files lie under qrc:/Quillbarge.
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    adaptStyleToRenderer(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(context.get())}});
    view.setSource(QUrl(QStringLiteral("qrc:/Quillbarge/qml/QuillbargeApp.qml")));
    // On failure the context is destroyed on return, and each QML error is written to standard
    // error.
    if (view.status() != QQuickView::Ready || !view.rootObject()) {
        for (const auto& error : view.errors()) {
            std::fprintf(stderr, "%s\n", error.toString().toUtf8().constData());
        }
        return nullptr;
    }
    return context;
}

}  // namespace quillbarge

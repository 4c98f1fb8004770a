/*
 * Chooses Qt Quick's scene graph backend from a one-off OpenGL probe. It falls back to the
 * software renderer when the GL_RENDERER text names a software rasteriser or when no context can
 * be made. Under the software backend, a URL interceptor swaps the Material style's elevation
 * effect for the module's own QML file. The SoftwareSurfaces singleton then gives each raised
 * surface a single shadow item, built from a component that is cached on the engine.
 * chooseSceneGraphBackend runs before the first window is made, and adaptStyleToRenderer after it.
 */
#include "app/helpers/scene_graph_backend.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace quillbarge {

// Matching is by case-insensitive substring: "llvmpipe (LLVM 15.0.6, 256 bits)" lowers to a text
// containing "llvmpipe" and counts. An empty text contains no marker and gives false.
bool isSoftwareRasterizer(QByteArrayView renderer) {
    static constexpr const char* software[] = {
        "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "gdi generic",
    };
    const QByteArray lower = renderer.toByteArray().toLower();
    for (const char* marker : software) {
        if (lower.contains(marker)) {
            return true;
        }
    }
    return false;
}

namespace {

// The GL_RENDERER text of a throwaway context; empty when no OpenGL context can be made.
QByteArray openGlRenderer() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // The surface must be created before it can be valid. If any of the three steps fails, the
    // result is an empty text, which the chooser treats as no usable OpenGL.
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) {
        return {};
    }
    // A null string from glGetString becomes an empty text. The context is released before it and
    // the surface are destroyed at the end of the scope.
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QByteArray renderer(text ? text : "");
    context.doneCurrent();
    return renderer;
}

class SoftwareElevation : public QQmlAbstractUrlInterceptor {
  public:
    QUrl intercept(const QUrl& url, DataType type) override {
        // Only QML files are matched, and only by the end of the path, so the effect is replaced
        // wherever the style is installed.
        if (type == QmlFile && url.path().endsWith(QLatin1String(
                                   "/QtQuick/Controls/Material/impl/ElevationEffect.qml"))) {
            return QUrl(QStringLiteral("qrc:/Quillbarge/widgets/SoftwareElevationEffect.qml"));
        }
        return url;
    }
};

}  // namespace

void adaptStyleToRenderer(QQmlEngine& engine) {
    // Static, because the engine keeps only a pointer to its interceptor, and this object must
    // outlive the engine.
    static SoftwareElevation softwareElevation;
    // This reads the backend already settled, for example by setGraphicsApi(Software) in the
    // chooser. For the hardware backend or the user's choice, no interceptor is added.
    if (QQuickWindow::sceneGraphBackend() == QLatin1String("software")) {
        engine.addUrlInterceptor(&softwareElevation);
    }
}

void SoftwareSurfaces::addShadow(QQuickItem* surface, int lift) {
    // Marks the surface that has its shadow (a property of its own, unseen by QML).
    static constexpr char shadowMark[] = "quillbargeSoftwareShadow";
    // Nothing happens when there is no QML engine (a null surface, or an item not made by QML),
    // when lift is 0 or less, or when the surface is already marked. So repeated calls leave a
    // single shadow.
    QQmlEngine* engine = surface ? qmlEngine(surface) : nullptr;
    if (!engine || lift <= 0 || surface->property(shadowMark).toBool()) {
        return;
    }
    // The shadow is made in the engine's own context: it outlives the effect that asks for
    // it, which goes away once the surface draws itself.
    static const QString shapeName = QStringLiteral("softwareShadowShape");
    // The component is found by object name among the engine's direct children. It is made on the
    // first call, owned by the engine, and reused for every later shadow.
    auto* shape = engine->findChild<QQmlComponent*>(shapeName, Qt::FindDirectChildrenOnly);
    if (!shape) {
        shape = new QQmlComponent(
            engine, QUrl(QStringLiteral("qrc:/Quillbarge/widgets/SurfaceShadow.qml")), engine);
        shape->setObjectName(shapeName);
    }
    QObject* made = shape->createWithInitialProperties({{QStringLiteral("lift"), lift}},
                                                       engine->rootContext());
    auto* shadow = qobject_cast<QQuickItem*>(made);
    // A result that is not an item is deleted; a failed creation gives null, and deleting null
    // does nothing.
    if (!shadow) {
        delete made;
        return;
    }
    // C++ ownership keeps QML's garbage collector from deleting the shadow. It is deleted instead
    // with the surface, its QObject parent.
    QQmlEngine::setObjectOwnership(shadow, QQmlEngine::CppOwnership);
    shadow->setParent(surface);
    shadow->setParentItem(surface);
    // A dynamic property on the surface records the shadow for the check at the top.
    surface->setProperty(shadowMark, true);
}

SceneGraphBackend chooseSceneGraphBackend() {
    // A non-empty value in either variable means Qt follows the user: nothing is probed or set.
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
        !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) {
        return SceneGraphBackend::userChoice;
    }
    const QByteArray renderer = openGlRenderer();
    if (!renderer.isEmpty() && !isSoftwareRasterizer(renderer)) {
        return SceneGraphBackend::hardware;
    }
    // This must happen before the first window exists; the window settles the renderer when it is
    // made.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return SceneGraphBackend::software;
}

const char* name(SceneGraphBackend backend) {
    switch (backend) {
        case SceneGraphBackend::userChoice:
            return "user";
        case SceneGraphBackend::hardware:
            return "hardware";
        case SceneGraphBackend::software:
            return "software";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

}  // namespace quillbarge

#pragma once

// Which renderer Qt Quick draws the window with. Where OpenGL is only a software
// rasteriser (a machine without a GPU driver, a virtual display) or missing, Qt Quick's
// own software renderer repaints only what changed, at a fraction of the processor time
// that a whole-window repaint through the rasteriser costs.

#include <QtQml/qqmlregistration.h>
#include <QByteArrayView>
#include <QObject>

class QQmlEngine;
class QQuickItem;

namespace quillbarge {

enum class SceneGraphBackend {
    // QT_QUICK_BACKEND or QSG_RHI_BACKEND was set: Qt follows it and nothing is chosen.
    userChoice,
    // OpenGL on a real GPU: Qt's default.
    hardware,
    // Qt Quick's software renderer.
    software,
};

// Probes OpenGL once and chooses the backend. Call after the application object exists
// and before the first window is made; the program's launcher and the window benchmark do.
SceneGraphBackend chooseSceneGraphBackend();

// Whether an OpenGL GL_RENDERER text names a software rasteriser ("llvmpipe (LLVM 15.0.6,
// 256 bits)", "softpipe", "Software Rasterizer", "SwiftShader Device", ...).
bool isSoftwareRasterizer(QByteArrayView renderer);

const char* name(SceneGraphBackend backend);

// Under the software renderer, which draws no shader effects, the Material style's raised
// surfaces (tool bars, filled buttons, cards, dialogs) would not be drawn at all: the
// engine then loads a stand-in for the style's elevation effect that draws them. Call
// once the window exists (its making settles the renderer) and before the engine loads
// the first view.
void adaptStyleToRenderer(QQmlEngine& engine);

// For that stand-in. The software renderer cannot draw a raised surface through a layer
// (on a screen of more than one device pixel per unit, every layer comes out black), so
// the surface is drawn directly, over a plain shadow that belongs to it.
class SoftwareSurfaces : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    explicit SoftwareSurfaces(QObject* parent = nullptr) : QObject(parent) {}

    // Puts a shadow under the surface, `lift` units lower than it; the shadow keeps the
    // surface's size and corners and is shown while the surface is enabled. A surface
    // gets one shadow however often it is asked, and none for a lift of 0.
    Q_INVOKABLE void addShadow(QQuickItem* surface, int lift);
};

}  // namespace quillbarge

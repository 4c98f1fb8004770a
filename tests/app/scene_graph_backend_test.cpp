#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QQuickWindow>

#include "app/helpers/scene_graph_backend.h"
#include "tests/app/harness/app_harness.h"

namespace quillbarge::test {
namespace {

TEST(SceneGraphBackend, OnlySoftwareRasterisersAreTakenForSoftware) {
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"SwiftShader Device (Subzero)", true},
        {"GDI Generic", true},
        // Real GPUs, one of them built with LLVM as well.
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"virgl (Virtio-GPU)", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSoftwareRasterizer(c.renderer), c.software) << c.renderer;
    }
}

TEST(SceneGraphBackend, TheSoftwareRendererDrawsTheRaisedSurfaces) {
    AppHarness harness;
    // The screens' tests run on the software renderer, as machines without a GPU do.
    ASSERT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
    ASSERT_TRUE(harness.clickNamed(QStringLiteral("agreeCheckBox")));
    QQuickItem* button = harness.waitFor(QStringLiteral("notionLoginButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }));

    // A surface that was just raised shows from the next frame on. The grabbed frame
    // counts device pixels.
    const QColor indigo(QStringLiteral("#3f51b5"));
    const qreal ratio = harness.view().devicePixelRatio();
    const QPoint inButton =
        (button->mapToScene(QPointF(4, button->height() / 2)) * ratio).toPoint();
    QImage frame;
    EXPECT_TRUE(waitUntil([&] {
        frame = harness.view().grabWindow();
        return frame.pixelColor(inButton) == indigo;
    })) << "the filled button";
    EXPECT_EQ(frame.pixelColor(frame.width() - 20, 10), indigo) << "the title bar";
}

// A screen of two device pixels per unit, where the software renderer's layers come out
// black: the same surfaces, in a program of their own started at that scale.
TEST(SceneGraphBackend, TheSoftwareRendererDrawsTheRaisedSurfacesAtTwiceTheScale) {
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        GTEST_SKIP() << "already the scaled run";
    }
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=SceneGraphBackend."
                                  "TheSoftwareRendererDrawsTheRaisedSurfaces")});
    ASSERT_TRUE(program.waitForFinished(120000));
    const QByteArray output = program.readAll();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace
}  // namespace quillbarge::test

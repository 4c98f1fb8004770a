#include <gtest/gtest.h>

#include "app/helpers/scene_graph_backend.h"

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

}  // namespace
}  // namespace quillbarge::test

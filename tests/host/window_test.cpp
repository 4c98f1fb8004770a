// The window classes in this process, with the stand-in engine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/engine_project.h"
#include "host/host_window.h"
#include "host/stand_ins/ui_engine_stand_in.h"
#include "host/win32_window.h"
#include "tests/host/test_support.h"

namespace quillbarge::host {
namespace {

using test::DwmAttributeCalls;
using test::PumpPending;
using test::PumpUntil;
using test::RecordedBefore;
using test::RecordedCalls;

// The frame's position and size at 96 DPI, which the frame scales by the monitor's DPI.
constexpr WindowPoint kOrigin{10, 10};
constexpr WindowSize kSize{1280, 720};
constexpr DWORD kDarkModeAttribute = 20;

class WindowTest : public testing::Test {
  protected:
    // Each test starts with an empty engine log, no recorded DWM calls and a zero registration
    // count. It also starts with no messages left queued by the previous test, which PumpUntil
    // would otherwise dispatch.
    void SetUp() override {
        QbStandInReset();
        DwmAttributeCalls().clear();
        test::RegisterClassCalls() = 0;
        MSG leftover;
        while (::PeekMessageW(&leftover, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    static EngineProject Project() { return EngineProject::InFolder(L"data"); }

    static RECT WindowRect(HWND window) {
        RECT rect{};
        ::GetWindowRect(window, &rect);
        return rect;
    }

    // The frame's first child, which these tests treat as the engine's view.
    static HWND ChildView(HWND frame) { return ::GetWindow(frame, GW_CHILD); }

    // Asks the system whether the class is registered in this module right now, independently of
    // the call counter.
    static bool ClassRegistered() {
        WNDCLASSW found{};
        return ::GetClassInfoW(::GetModuleHandleW(nullptr), Win32Window::kClassName, &found);
    }
};

struct DpiCase {
    std::uint32_t dpi;
    RECT expected;
};

class WindowDpiTest : public WindowTest, public testing::WithParamInterface<DpiCase> {};

TEST_P(WindowDpiTest, ScalesOriginAndSizeTruncatingTowardZero) {
    QbStandInSetMonitorDpi(GetParam().dpi);
    Win32Window window;
    ASSERT_TRUE(window.CreateWindowFrame(L"Quillbarge", kOrigin, kSize));

    const RECT rect = WindowRect(window.FrameHandle());
    EXPECT_EQ(rect.left, GetParam().expected.left);
    EXPECT_EQ(rect.top, GetParam().expected.top);
    EXPECT_EQ(rect.right, GetParam().expected.right);
    EXPECT_EQ(rect.bottom, GetParam().expected.bottom);
}

// The expected rectangles are the 96-DPI values times dpi/96, truncated toward zero. At 120 DPI
// the origin 10 becomes 12.5 and then 12, and 1280 by 720 becomes 1600 by 900. At 144 DPI, 10
// becomes 15 and the size becomes 1920 by 1080.
INSTANTIATE_TEST_SUITE_P(Dpi, WindowDpiTest,
                         testing::Values(DpiCase{96, {10, 10, 10 + 1280, 10 + 720}},
                                         DpiCase{120, {12, 12, 12 + 1600, 12 + 900}},
                                         DpiCase{144, {15, 15, 15 + 1920, 15 + 1080}}),
                         [](const testing::TestParamInfo<DpiCase>& info) {
                             return std::to_string(info.param.dpi);
                         });

TEST_F(WindowTest, ShowsItselfWithTheFirstFrameOnly) {
    HostWindow window(Project());
    ASSERT_TRUE(window.CreateWindowFrame(L"Quillbarge", kOrigin, kSize));
    HWND frame = window.FrameHandle();

    // Right after creation the frame is still hidden. The engine has been asked for a redraw, with
    // the next-frame callback installed first, but no frame has been presented yet.
    EXPECT_FALSE(::IsWindowVisible(frame));
    EXPECT_TRUE(RecordedBefore("set_next_frame_callback", "force_redraw"));
    EXPECT_TRUE(RecordedCalls("frame_presented").empty());

    // The frame becomes visible only while messages are dispatched, after the presented frame
    // triggers the callback. It shows in the normal state, neither minimized nor maximized.
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(frame) != FALSE; }));
    EXPECT_TRUE(RecordedBefore("frame_presented", "next_frame_callback"));
    EXPECT_FALSE(::IsIconic(frame));
    EXPECT_FALSE(::IsZoomed(frame));
}

TEST_F(WindowTest, StaysHiddenWhenNoFrameComes) {
    // With no frame ever presented, the single redraw request stays unanswered and nothing shows
    // the window.
    QbStandInSetPresentFrames(false);
    HostWindow window(Project());
    ASSERT_TRUE(window.CreateWindowFrame(L"Quillbarge", kOrigin, kSize));
    PumpPending();

    EXPECT_EQ(RecordedCalls("force_redraw").size(), 1u);
    EXPECT_FALSE(::IsWindowVisible(window.FrameHandle()));
}

TEST_F(WindowTest, RegistersTheClassOncePerProcessAndUnregistersItWithTheLastWindow) {
    ASSERT_FALSE(ClassRegistered());
    {
        Win32Window first;
        ASSERT_TRUE(first.CreateWindowFrame(L"first", kOrigin, kSize));
        {
            Win32Window second;
            ASSERT_TRUE(second.CreateWindowFrame(L"second", kOrigin, kSize));
            // Both objects share one class registration, so the counter stays at 1 through the
            // second object's frame and its replacement.
            EXPECT_EQ(test::RegisterClassCalls(), 1);
            // A second frame for the same object replaces the first one.
            HWND replaced = second.FrameHandle();
            ASSERT_TRUE(second.CreateWindowFrame(L"second again", kOrigin, kSize));
            EXPECT_FALSE(::IsWindow(replaced));
            EXPECT_EQ(test::RegisterClassCalls(), 1);
        }
        EXPECT_TRUE(ClassRegistered());
    }
    // Destroying the last frame unregisters the class, so a window made later registers it again
    // and the count reaches 2.
    EXPECT_FALSE(ClassRegistered());

    Win32Window later;
    ASSERT_TRUE(later.CreateWindowFrame(L"later", kOrigin, kSize));
    EXPECT_EQ(test::RegisterClassCalls(), 2);
}

TEST_F(WindowTest, ClassTakesTheProgramIcon) {
    Win32Window window;
    ASSERT_TRUE(window.CreateWindowFrame(L"Quillbarge", kOrigin, kSize));

    WNDCLASSW found{};
    ASSERT_TRUE(::GetClassInfoW(::GetModuleHandleW(nullptr), Win32Window::kClassName, &found));
    EXPECT_NE(found.hIcon, nullptr);
    // The class icon is the module's icon resource 101, the same handle that LoadIconW gives here.
    EXPECT_EQ(found.hIcon, ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101)));
}

struct ThemeCase {
    const char* name;
    // kMissing writes no value, while kText writes a REG_SZ where a REG_DWORD is expected.
    enum { kNumber, kText, kMissing } kind;
    DWORD number;
    // The dark-mode flag that the frame gets, or -1 for none set.
    int expectedDark;
};

class WindowThemeTest : public WindowTest, public testing::WithParamInterface<ThemeCase> {};

TEST_P(WindowThemeTest, FollowsTheAppTheme) {
    test::ThemeSetting theme;
    if (GetParam().kind == ThemeCase::kNumber) {
        theme.SetNumber(GetParam().number);
    } else if (GetParam().kind == ThemeCase::kText) {
        theme.SetText(L"0");
    }
    Win32Window window;
    ASSERT_TRUE(window.CreateWindowFrame(L"Quillbarge", kOrigin, kSize));

    if (GetParam().expectedDark < 0) {
        EXPECT_TRUE(DwmAttributeCalls().empty());
        return;
    }
    ASSERT_EQ(DwmAttributeCalls().size(), 1u);
    const test::DwmAttributeCall& call = DwmAttributeCalls()[0];
    EXPECT_EQ(call.window, window.FrameHandle());
    EXPECT_EQ(call.attribute, kDarkModeAttribute);
    // The flag arrives as a 4-byte BOOL, the only size the recorder reads.
    EXPECT_EQ(call.size, 4u);
    EXPECT_EQ(call.value, GetParam().expectedDark);
}

// A stored 0 asks for dark mode and gives the flag 1. Any other number, 1 or 2, gives 0. A missing
// value or a text value leaves the frame without any call.
INSTANTIATE_TEST_SUITE_P(Themes, WindowThemeTest,
                         testing::Values(ThemeCase{"Dark", ThemeCase::kNumber, 0, 1},
                                         ThemeCase{"Light", ThemeCase::kNumber, 1, 0},
                                         ThemeCase{"OtherNumberIsLight", ThemeCase::kNumber, 2, 0},
                                         ThemeCase{"Missing", ThemeCase::kMissing, 0, -1},
                                         ThemeCase{"WrongType", ThemeCase::kText, 0, -1}),
                         [](const testing::TestParamInfo<ThemeCase>& info) {
                             return info.param.name;
                         });

TEST_F(WindowTest, ColorizationChangeAppliesTheThemeAgain) {
    test::ThemeSetting theme;
    theme.SetNumber(1);
    Win32Window window;
    ASSERT_TRUE(window.CreateWindowFrame(L"Quillbarge", kOrigin, kSize));
    // The registry changes after creation, so only the message below can bring the new value in.
    theme.SetNumber(0);

    EXPECT_EQ(::SendMessageW(window.FrameHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);

    // The first call came from creation with the light value, and the second came from the
    // colorization message with dark.
    ASSERT_EQ(DwmAttributeCalls().size(), 2u);
    EXPECT_EQ(DwmAttributeCalls()[0].value, FALSE);
    EXPECT_EQ(DwmAttributeCalls()[1].value, TRUE);
    EXPECT_EQ(DwmAttributeCalls()[1].window, window.FrameHandle());
}

TEST_F(WindowTest, DpiChangeTakesTheSuggestedRectangleAndResizesTheView) {
    HostWindow window(Project());
    ASSERT_TRUE(window.CreateWindowFrame(L"Quillbarge", kOrigin, kSize));
    HWND frame = window.FrameHandle();
    // A rectangle that differs from the current one, so the test can tell that the frame took it.
    RECT suggested{100, 50, 100 + 1500, 50 + 820};

    EXPECT_EQ(::SendMessageW(frame, WM_DPICHANGED, MAKEWPARAM(144, 144),
                             reinterpret_cast<LPARAM>(&suggested)),
              0);

    const RECT rect = WindowRect(frame);
    EXPECT_EQ(rect.left, suggested.left);
    EXPECT_EQ(rect.top, suggested.top);
    EXPECT_EQ(rect.right, suggested.right);
    EXPECT_EQ(rect.bottom, suggested.bottom);
    RECT client{};
    ::GetClientRect(frame, &client);
    // The view's screen rectangle is mapped into frame client coordinates. A view that fills the
    // client area then reads 0, 0, client.right, client.bottom.
    RECT view{};
    ::GetWindowRect(ChildView(frame), &view);
    ::MapWindowPoints(HWND_DESKTOP, frame, reinterpret_cast<POINT*>(&view), 2);
    EXPECT_EQ(view.left, 0);
    EXPECT_EQ(view.top, 0);
    EXPECT_EQ(view.right, client.right);
    EXPECT_EQ(view.bottom, client.bottom);
}

TEST_F(WindowTest, ActivationAndDeactivationFocusTheView) {
    HostWindow window(Project());
    ASSERT_TRUE(window.CreateWindowFrame(L"Quillbarge", kOrigin, kSize));
    HWND frame = window.FrameHandle();
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(frame) != FALSE; }));

    // Focus is put on the frame before each state so the check can see it move. Both activation
    // and deactivation send focus to the view.
    for (WPARAM state : {WPARAM{WA_ACTIVE}, WPARAM{WA_INACTIVE}}) {
        ::SetFocus(frame);
        ASSERT_EQ(::GetFocus(), frame);
        EXPECT_EQ(::SendMessageW(frame, WM_ACTIVATE, state, 0), 0);
        EXPECT_EQ(::GetFocus(), ChildView(frame)) << "activation state " << state;
    }
}

TEST_F(WindowTest, MessageHandledByTheEngineNeverReachesTheHost) {
    // The engine is set to answer these two messages itself, with 42 and 7. The window must return
    // those results and skip its own handling, so no fonts reload and the suggested rectangle is
    // not applied.
    QbStandInSetHandledMessage(WM_FONTCHANGE, 42);
    QbStandInSetHandledMessage(WM_DPICHANGED, 7);
    HostWindow window(Project());
    ASSERT_TRUE(window.CreateWindowFrame(L"Quillbarge", kOrigin, kSize));
    HWND frame = window.FrameHandle();
    const RECT before = WindowRect(frame);
    RECT suggested{100, 50, 900, 650};

    EXPECT_EQ(::SendMessageW(frame, WM_FONTCHANGE, 0, 0), 42);
    EXPECT_EQ(::SendMessageW(frame, WM_DPICHANGED, MAKEWPARAM(144, 144),
                             reinterpret_cast<LPARAM>(&suggested)),
              7);

    EXPECT_TRUE(RecordedCalls("reload_system_fonts").empty());
    const RECT after = WindowRect(frame);
    EXPECT_TRUE(::EqualRect(&before, &after));
}

TEST_F(WindowTest, FontChangeReloadsFontsOnlyWhileThereIsAViewController) {
    HostWindow window(Project());
    // Before a frame exists there is no view controller, so the message is answered with 0 and no
    // fonts are reloaded.
    EXPECT_EQ(window.HandleWindowMessage(nullptr, WM_FONTCHANGE, 0, 0), 0);
    EXPECT_TRUE(RecordedCalls("reload_system_fonts").empty());

    ASSERT_TRUE(window.CreateWindowFrame(L"Quillbarge", kOrigin, kSize));
    EXPECT_EQ(::SendMessageW(window.FrameHandle(), WM_FONTCHANGE, 0, 0), 0);
    EXPECT_EQ(RecordedCalls("reload_system_fonts").size(), 1u);

    // Once the frame is destroyed the controller is gone too, so a later font change again reloads
    // nothing.
    window.DestroyWindowFrame();
    ASSERT_EQ(RecordedCalls("destroy_view_controller").size(), 1u);
    EXPECT_EQ(window.HandleWindowMessage(nullptr, WM_FONTCHANGE, 0, 0), 0);
    EXPECT_EQ(RecordedCalls("reload_system_fonts").size(), 1u);
}

class WindowCloseTest : public WindowTest, public testing::WithParamInterface<bool> {};

TEST_P(WindowCloseTest, PostsTheQuitMessageOnlyWhenAskedTo) {
    const bool exitOnClose = GetParam();
    HostWindow window(Project());
    window.SetExitOnClose(exitOnClose);
    ASSERT_TRUE(window.CreateWindowFrame(L"Quillbarge", kOrigin, kSize));
    HWND frame = window.FrameHandle();

    ::SendMessageW(frame, WM_CLOSE, 0, 0);

    // WM_CLOSE destroys the frame, clears the handle and ends the view controller before
    // SendMessageW returns. Only with exit-on-close set does a WM_QUIT with code 0 wait in the
    // queue.
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_EQ(window.FrameHandle(), nullptr);
    EXPECT_EQ(RecordedCalls("destroy_view_controller").size(), 1u);
    MSG quit;
    const bool posted = ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    EXPECT_EQ(posted, exitOnClose);
    if (posted) {
        EXPECT_EQ(quit.wParam, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(ExitOnClose, WindowCloseTest, testing::Bool());

TEST_F(WindowTest, StartsTheEngineInTheClientAreaAndRegistersThePluginsBeforeEmbedding) {
    HostWindow window(Project());
    ASSERT_TRUE(window.CreateWindowFrame(L"Quillbarge", kOrigin, kSize));

    const RECT client = window.ClientArea();
    // The engine is started with the client area's size, logged as width x height.
    EXPECT_EQ(RecordedCalls("create_view_controller"),
              std::vector<std::string>{"create_view_controller " + std::to_string(client.right) +
                                       "x" + std::to_string(client.bottom)});

    // Each plugin is registered once, in this order, through a registrar of its own name, while
    // the view is not yet embedded in the frame.
    const std::vector<std::string> expected = {
        "plugin_registered DeepLinkReceiverPlugin registrar=DeepLinkReceiverPlugin "
        "view=not_embedded",
        "plugin_registered CloudDocumentsPlugin registrar=CloudDocumentsPlugin view=not_embedded",
        "plugin_registered FfmpegRunnerPlugin registrar=FfmpegRunnerPlugin view=not_embedded",
        "plugin_registered CloudCorePlugin registrar=CloudCorePlugin view=not_embedded",
        "plugin_registered ShareActionPlugin registrar=ShareActionPlugin view=not_embedded",
        "plugin_registered ContentReaderPlugin registrar=ContentReaderPlugin view=not_embedded",
        "plugin_registered UrlLauncherPlugin registrar=UrlLauncherPlugin view=not_embedded",
    };
    EXPECT_EQ(RecordedCalls("plugin_registered"), expected);
    EXPECT_EQ(RecordedCalls("get_plugin_registrar").size(), expected.size());

    // After registration the view is the frame's child, and its client area equals the frame's.
    HWND view = ChildView(window.FrameHandle());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(::GetParent(view), window.FrameHandle());
    RECT viewClient{};
    ::GetClientRect(view, &viewClient);
    EXPECT_TRUE(::EqualRect(&client, &viewClient));
}

TEST_F(WindowTest, ViewThatCannotBeCreatedFailsTheWindowWithoutPlugins) {
    QbStandInSetFailView(true);
    HostWindow window(Project());

    // When the view cannot be created, creation reports failure before any plugin registration or
    // frame callback. The hidden frame still remains, with no child.
    EXPECT_FALSE(window.CreateWindowFrame(L"Quillbarge", kOrigin, kSize));
    PumpPending();

    EXPECT_TRUE(RecordedCalls("get_plugin_registrar").empty());
    EXPECT_TRUE(RecordedCalls("plugin_registered").empty());
    EXPECT_TRUE(RecordedCalls("set_next_frame_callback").empty());
    ASSERT_NE(window.FrameHandle(), nullptr);
    EXPECT_FALSE(::IsWindowVisible(window.FrameHandle()));
    EXPECT_EQ(ChildView(window.FrameHandle()), nullptr);
    // The failed controller is kept until the window goes.
    EXPECT_TRUE(RecordedCalls("destroy_view_controller").empty());
}

}  // namespace
}  // namespace quillbarge::host

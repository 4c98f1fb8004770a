// The Windows program: prepares the process, runs the UI engine with the application
// library in one window and returns when that window is closed.

#include <windows.h>

#include <utility>

#include "host/engine_project.h"
#include "host/host_window.h"
#include "host/start_up.h"

namespace {

constexpr wchar_t kProjectFolder[] = L"data";
constexpr wchar_t kWindowTitle[] = L"Quillbarge";
// In units of 96 DPI; the window scales them to its monitor.
constexpr quillbarge::host::WindowPoint kWindowOrigin{10, 10};
constexpr quillbarge::host::WindowSize kWindowSize{1280, 720};
constexpr int kExitNormal = 0;
constexpr int kExitWindowFailed = 1;

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    using namespace quillbarge::host;

    // A program started from a command prompt writes to it; one started under a debugger
    // without a console gets its own.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
        OpenDebugConsole();
    }
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project = EngineProject::InFolder(kProjectFolder);
    project.entryPointArguments = CollectCommandLineArguments();

    HostWindow window(project);
    if (!window.CreateWindowFrame(kWindowTitle, kWindowOrigin, kWindowSize)) {
        return kExitWindowFailed;
    }
    window.SetExitOnClose(true);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    ::CoUninitialize();
    return kExitNormal;
}

#pragma once

// The host program's window: a Win32Window that runs the UI engine's view inside it.

#include <memory>

#include "host/engine_project.h"
#include "host/ui_engine.h"
#include "host/win32_window.h"

namespace quillbarge::host {

class HostWindow;

// Shows its window; set as the engine's next-frame callback so that the window appears
// with the engine's first frame and never empty.
class ShowOnFirstFrame {
  public:
    explicit ShowOnFirstFrame(HostWindow* window) : window_(window) {}
    void operator()() const;

    // The same, in the shape of the engine's frame callback; userData is the HostWindow.
    static void Run(void* userData);

  private:
    HostWindow* window_;  // not owned
};

class HostWindow : public Win32Window {
  public:
    explicit HostWindow(const EngineProject& project);
    ~HostWindow() override;

    // The engine sees every message first; what it handles goes no further.
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  protected:
    // Starts the engine in the frame: view controller, plugins, embedded view, and the
    // window shown at the first frame. False when the engine or its view cannot be made.
    bool OnWindowCreated() override;
    // Ends the engine.
    void OnWindowDestroyed() override;

  private:
    struct ViewControllerDeleter {
        void operator()(QbUiViewController* controller) const {
            QbUiViewControllerDestroy(controller);
        }
    };

    EngineProject engineProject;
    std::unique_ptr<QbUiViewController, ViewControllerDeleter> viewController;
};

}  // namespace quillbarge::host

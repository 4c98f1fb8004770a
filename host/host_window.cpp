#include "host/host_window.h"

#include <utility>

#include "host/plugin_registration.h"

namespace quillbarge::host {

void ShowOnFirstFrame::operator()() const {
    window_->ShowWindowFrame();
}

void ShowOnFirstFrame::Run(void* userData) {
    ShowOnFirstFrame{static_cast<HostWindow*>(userData)}();
}

HostWindow::HostWindow(const EngineProject& project) : engineProject(project) {}

HostWindow::~HostWindow() {
    viewController.reset();
}

LRESULT HostWindow::HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (viewController) {
        LRESULT result = 0;
        if (QbUiViewControllerHandleTopLevelMessage(viewController.get(), window, message, wParam,
                                                    lParam, &result)) {
            return result;
        }
    }
    if (message == WM_FONTCHANGE && viewController) {
        // A controller whose creation failed may have no engine to tell.
        if (QbUiEngine* engine = QbUiViewControllerGetEngine(viewController.get())) {
            QbUiEngineReloadSystemFonts(engine);
        }
    }
    return Win32Window::HandleWindowMessage(window, message, wParam, lParam);
}

bool HostWindow::OnWindowCreated() {
    if (!Win32Window::OnWindowCreated()) {
        return false;
    }
    const RECT area = ClientArea();
    const EngineProjectArgument project(engineProject);
    viewController.reset(
        QbUiViewControllerCreate(area.right - area.left, area.bottom - area.top, project.get()));
    if (!viewController) {
        return false;
    }
    QbUiEngine* engine = QbUiViewControllerGetEngine(viewController.get());
    QbUiView* view = QbUiViewControllerGetView(viewController.get());
    if (engine == nullptr || view == nullptr) {
        // The controller stays until the window is destroyed.
        return false;
    }
    RegisterAllPlugins(engine);
    EmbedChildView(QbUiViewGetNativeWindow(view));
    // Set before the redraw, so that the frame it draws is the one that shows the window.
    QbUiEngineSetNextFrameCallback(engine, &ShowOnFirstFrame::Run, this);
    QbUiViewControllerForceRedraw(viewController.get());
    return true;
}

void HostWindow::OnWindowDestroyed() {
    if (viewController) {
        // Cleared before it is destroyed, so that messages sent while the engine ends are
        // not offered to it.
        std::unique_ptr<QbUiViewController, ViewControllerDeleter> ending =
            std::move(viewController);
        ending.reset();
    }
    Win32Window::OnWindowDestroyed();
}

}  // namespace quillbarge::host

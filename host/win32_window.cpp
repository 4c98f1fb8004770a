/*
 * A Win32 top-level frame whose window procedure routes messages to the owning object.
 * CreateWindowFrame registers the shared class once and passes this to CreateWindowExW.
 * WindowProcedure stores it in the window's user data at WM_NCCREATE, and from then on it sends
 * messages to HandleWindowMessage, which keeps the embedded child filling the client area and
 * focused. A process-wide count of live objects decides when DestroyWindowFrame unregisters the
 * class. The title bar follows the user's registry theme setting, both at creation and on
 * colorization changes.
 */
#include "host/win32_window.h"

#include <dwmapi.h>

#include <cwchar>

#include "host/ui_engine.h"

namespace quillbarge::host {

namespace {

constexpr int kIconResource = 101;
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers lack the name.
constexpr DWORD kImmersiveDarkModeAttribute = 20;
constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// Process-wide; used only from the thread that owns the windows.
std::int32_t liveWindowCount = 0;

// Remembers whether kClassName is registered, so that CreateWindowFrame registers it only once and
// DestroyWindowFrame can clear the flag after unregistering.
struct WindowClassRegistration {
    bool frameClassRegistered = false;
};

// Created on first use and never freed, so that it outlives every window object,
// including ones destroyed while the process ends.
WindowClassRegistration& Registration() {
    static auto* registration = new WindowClassRegistration();
    return *registration;
}

// The result is truncated toward zero: 1280 at scale 1.5 gives 1920, and 10 at scale 1.25 gives
// 12.
std::int32_t Scaled(std::int32_t value, double scale) {
    return static_cast<std::int32_t>(value * scale);
}

// The function is looked up at run time and called only when User32 has it. It makes the title bar
// and borders scale with the monitor's DPI.
void EnableNonClientScaling(HWND window) {
    HMODULE user32 = ::LoadLibraryA("User32.dll");
    if (user32 == nullptr) {
        return;
    }
    using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
    FARPROC found = ::GetProcAddress(user32, "EnableNonClientDpiScaling");
    if (found != nullptr) {
        // GetProcAddress gives every function as FARPROC; this one takes a window.
        auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
            reinterpret_cast<void (*)()>(found));
        enable(window);
    }
    ::FreeLibrary(user32);
}

}  // namespace

// Objects are counted, not frames, so the class stays registered while any Win32Window exists.
Win32Window::Win32Window() {
    ++liveWindowCount;
}

Win32Window::~Win32Window() {
    --liveWindowCount;
    DestroyWindowFrame();
}

bool Win32Window::CreateWindowFrame(const std::wstring& title, WindowPoint origin,
                                    WindowSize size) {
    // Any earlier frame is ended first. The count still includes this object, so the class is not
    // unregistered here.
    DestroyWindowFrame();

    HINSTANCE module = ::GetModuleHandleW(nullptr);
    WindowClassRegistration& registration = Registration();
    if (!registration.frameClassRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = module;
        windowClass.hIcon = ::LoadIconW(module, MAKEINTRESOURCEW(kIconResource));
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kClassName;
        ::RegisterClassW(&windowClass);
        registration.frameClassRegistered = true;
    }

    HMONITOR monitor = ::MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    // 96 DPI gives a scale of 1.0. At 144 DPI the scale is 1.5, so a size of 1280 x 720 becomes
    // 1920 x 1080 pixels.
    const double scale = static_cast<double>(QbUiGetMonitorDpi(monitor)) / 96.0;

    // WindowProcedure stores this and sets frameHandle during WM_NCCREATE, before this call
    // returns.
    HWND window = ::CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                    Scaled(origin.x, scale), Scaled(origin.y, scale),
                                    Scaled(size.width, scale), Scaled(size.height, scale), nullptr,
                                    nullptr, module, this);
    if (window == nullptr) {
        return false;
    }
    ApplyDarkModePreference(window);
    return OnWindowCreated();
}

void Win32Window::DestroyWindowFrame() {
    OnWindowDestroyed();
    if (frameHandle != nullptr) {
        ::DestroyWindow(frameHandle);
        frameHandle = nullptr;
    }
    // The destructor decrements the count before it calls here. Destroying the last object
    // therefore unregisters the class, and a later CreateWindowFrame registers it again.
    if (liveWindowCount == 0) {
        ::UnregisterClassW(kClassName, ::GetModuleHandleW(nullptr));
        Registration().frameClassRegistered = false;
    }
}

RECT Win32Window::ClientArea() const {
    RECT area{};
    ::GetClientRect(frameHandle, &area);
    return area;
}

void Win32Window::EmbedChildView(HWND child) {
    // The child is remembered so that WM_SIZE and WM_ACTIVATE keep it filling the frame and
    // focused.
    childViewHandle = child;
    ::SetParent(child, frameHandle);
    const RECT area = ClientArea();
    ::MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    ::SetFocus(child);
}

void Win32Window::SetExitOnClose(bool exit) {
    exitOnClose = exit;
}

void Win32Window::ShowWindowFrame() {
    ::ShowWindow(frameHandle, SW_SHOWNORMAL);
}

bool Win32Window::OnWindowCreated() {
    return true;
}

void Win32Window::OnWindowDestroyed() {}

void Win32Window::ApplyDarkModePreference(HWND window) {
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    if (::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD,
                       nullptr, &lightTheme, &size) != ERROR_SUCCESS) {
        return;
    }
    // An AppsUseLightTheme value of 0 means the user chose the dark app theme.
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof(dark));
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            // The handle is cleared first because the window is already being destroyed, so
            // DestroyWindowFrame must not destroy it again. It still runs the OnWindowDestroyed
            // hook.
            frameHandle = nullptr;
            DestroyWindowFrame();
            if (exitOnClose) {
                ::PostQuitMessage(0);
            }
            return 0;
        case WM_DPICHANGED: {
            // Here lParam points to the rectangle the system suggests for the new DPI. Adopting it
            // resizes the frame, and the WM_SIZE that follows resizes the child.
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE: {
            RECT area{};
            ::GetClientRect(frameHandle, &area);
            if (childViewHandle != nullptr) {
                ::MoveWindow(childViewHandle, area.left, area.top, area.right - area.left,
                             area.bottom - area.top, TRUE);
            }
            return 0;
        }
        case WM_ACTIVATE:
            if (childViewHandle != nullptr) {
                ::SetFocus(childViewHandle);
            }
            return 0;
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            ApplyDarkModePreference(window);
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    // WM_NCCREATE carries the object pointer in its creation parameters. It is kept in
    // GWLP_USERDATA so that every later message reaches the object.
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32Window*>(creation->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        EnableNonClientScaling(window);
        self->frameHandle = window;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE find no object and go to the default procedure.
    if (self != nullptr) {
        return self->HandleWindowMessage(window, message, wParam, lParam);
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace quillbarge::host

#pragma once

// A plain Win32 top-level window: DPI-scaled creation, message routing to a virtual handler,
// one embedded child view that fills the client area, and a title bar that follows the
// user's app theme.

#include <windows.h>

#include <cstdint>
#include <string>

namespace quillbarge::host {

struct WindowPoint {
    std::int32_t x;
    std::int32_t y;
};

struct WindowSize {
    std::int32_t width;
    std::int32_t height;
};

class Win32Window {
  public:
    // The window class that every Win32Window's frame belongs to. It is registered by the
    // first CreateWindowFrame of the process and unregistered when the last Win32Window
    // object is gone.
    static constexpr wchar_t kClassName[] = L"HOST_TOP_LEVEL_WINDOW";

    Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;
    // Ends the window with this class's hooks: a derived class has released its own state
    // by then.
    virtual ~Win32Window();

    // Handles the frame's messages; the base handles destruction, DPI changes, sizing,
    // activation and colorization changes and gives every other message to the default
    // window procedure.
    virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Creates the frame, hidden, replacing a frame created before. Origin and size are in
    // units of 96 DPI and are scaled to the DPI of the monitor nearest to the origin. True
    // when the frame exists and OnWindowCreated agreed.
    bool CreateWindowFrame(const std::wstring& title, WindowPoint origin, WindowSize size);

    // Ends the frame, if there is one; unregisters the class when no Win32Window is left.
    void DestroyWindowFrame();

    RECT ClientArea() const;

    // Makes the window a child of the frame that fills its client area, and focuses it.
    void EmbedChildView(HWND child);

    // When true, destroying the frame posts the quit message (code 0).
    void SetExitOnClose(bool exit);

    void ShowWindowFrame();

    // The frame, or null when there is none.
    HWND FrameHandle() const { return frameHandle; }

    // Gives the frame a dark title bar when the user's app theme is dark, a light one when
    // it is light; leaves it alone when the theme setting cannot be read.
    static void ApplyDarkModePreference(HWND window);

  protected:
    // Called once the frame exists; false makes CreateWindowFrame fail.
    virtual bool OnWindowCreated();
    // Called when the frame is being destroyed, and on every DestroyWindowFrame.
    virtual void OnWindowDestroyed();

  private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);

    bool exitOnClose = false;
    HWND frameHandle = nullptr;
    HWND childViewHandle = nullptr;
};

}  // namespace quillbarge::host

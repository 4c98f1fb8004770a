// The stand-in UI engine: implements host/ui_engine.h with a real child window and no
// rendering, records every call, and takes its settings from tests (see
// ui_engine_stand_in.h). Everything runs on the thread of the host window; nothing here is
// synchronised.

#include "host/stand_ins/ui_engine_stand_in.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct QbUiEngine;

// There is one registrar per name and engine; its name is what QbStandInRecordPluginRegistration
// reports back.
struct QbUiPluginRegistrar {
    std::string name;
    QbUiEngine* engine = nullptr;
};

// running becomes true only after a view was made, and QbUiEngineGetPluginRegistrar refuses
// registrars while it is false.
struct QbUiEngine {
    bool running = false;
    // The view's windows, while there is a view.
    HWND viewHolder = nullptr;
    HWND viewWindow = nullptr;
    // The next-frame callback is one-shot: PresentFrame clears it before calling it.
    QbUiFrameCallback frameCallback = nullptr;
    void* frameCallbackData = nullptr;
    // Keyed by plugin name, so asking twice for one name returns the same registrar; the map owns
    // the registrars for the engine's life.
    std::map<std::string, std::unique_ptr<QbUiPluginRegistrar>> registrars;
};

struct QbUiView {
    // The view's window lives in a hidden holder window of the stand-in until the host
    // makes it a child of its own frame.
    HWND holder = nullptr;
    HWND window = nullptr;
    QbUiEngine* engine = nullptr;

    // Each window is destroyed only if it still exists. Once the host frame owns the view's
    // window, destroying that frame also destroys the child, and IsWindow keeps this from acting
    // on a stale handle.
    ~QbUiView() {
        if (window != nullptr && ::IsWindow(window)) {
            ::DestroyWindow(window);
        }
        if (holder != nullptr && ::IsWindow(holder)) {
            ::DestroyWindow(holder);
        }
    }
};

// Members are destroyed in reverse order, so the view, which points at the engine, goes before the
// engine.
struct QbUiViewController {
    std::unique_ptr<QbUiEngine> engine;
    std::unique_ptr<QbUiView> view;
};

namespace {

constexpr wchar_t kViewClassName[] = L"QB_STAND_IN_VIEW";
// Posted to the view by a forced redraw; handling it presents the frame.
constexpr UINT kPresentFrameMessage = WM_APP + 0x51;

// The defaults are 96 DPI, a view that gets made, frames presented on forced redraws, and no
// message handled at top level.
struct Settings {
    std::uint32_t monitorDpi = 96;
    bool failView = false;
    bool presentFrames = true;
    std::map<UINT, LRESULT> handledMessages;
};

// calls collects every recorded line. callsCopy is what QbStandInCalls hands out, so that pointer
// stays readable until the next QbStandInCalls call while calls keeps growing. log, when open,
// gets each line too, appended across runs.
struct State {
    Settings settings;
    std::string calls;
    std::string callsCopy;
    FILE* log = nullptr;
};

std::string Utf8(const wchar_t* text) {
    if (text == nullptr) {
        return {};
    }
    // This first call measures the length including the terminating null: L"ab" gives 3 and a
    // two-byte result. A size of 0 (failure) or 1 (empty text) yields an empty string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string converted(static_cast<std::size_t>(size - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), size, nullptr, nullptr);
    return converted;
}

// Only the exact text "1" sets failView. QB_STAND_IN_DPI is read as base 10, and text that is not
// a number gives 0.
Settings SettingsFromEnvironment() {
    Settings settings;
    if (const wchar_t* fail = ::_wgetenv(L"QB_STAND_IN_FAIL_VIEW")) {
        settings.failView = std::wcscmp(fail, L"1") == 0;
    }
    if (const wchar_t* dpi = ::_wgetenv(L"QB_STAND_IN_DPI")) {
        settings.monitorDpi = static_cast<std::uint32_t>(std::wcstoul(dpi, nullptr, 10));
    }
    return settings;
}

// Made on first use, which reads the environment once, and never deleted. QbStandInReset later
// restores the Settings defaults, not the environment's values.
State& TheState() {
    static State* state = [] {
        auto* created = new State();
        created->settings = SettingsFromEnvironment();
        if (const wchar_t* path = ::_wgetenv(L"QB_STAND_IN_LOG")) {
            created->log = ::_wfopen(path, L"ab");
        }
        return created;
    }();
    return *state;
}

// Each line is flushed to the log at once, so another process can read it while this one runs.
void Record(const std::string& line) {
    State& state = TheState();
    state.calls += line;
    state.calls += '\n';
    if (state.log != nullptr) {
        std::fputs(line.c_str(), state.log);
        std::fputc('\n', state.log);
        std::fflush(state.log);
    }
}

// Prints at least four hex digits: 0x10 becomes "0x0010", and wider values print in full.
std::string Hex(UINT value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04x", value);
    return text;
}

// Every presented frame is recorded, but the callback runs only if one is set.
void PresentFrame(QbUiView& view) {
    Record("frame_presented");
    QbUiEngine* engine = view.engine;
    if (engine == nullptr || engine->frameCallback == nullptr) {
        return;
    }
    const QbUiFrameCallback callback = engine->frameCallback;
    void* data = engine->frameCallbackData;
    // Cleared before the call, so a callback that sets a new one keeps it, and each set callback
    // runs at most once.
    engine->frameCallback = nullptr;
    engine->frameCallbackData = nullptr;
    Record("next_frame_callback");
    callback(data);
    // Lets a test in another process know that the callback has run.
    if (const wchar_t* name = ::_wgetenv(L"QB_STAND_IN_FRAME_EVENT")) {
        if (HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name)) {
            ::SetEvent(event);
            ::CloseHandle(event);
        }
    }
}

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The view window's creation parameter is its QbUiView, stored here at WM_NCCREATE. The holder
    // is created with none, so it stores null and ignores the present message.
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    } else if (message == kPresentFrameMessage) {
        if (auto* view = reinterpret_cast<QbUiView*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
            PresentFrame(*view);
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Looks up the module that contains ViewProcedure, without changing its reference count; this
// module may differ from the program's executable. The view class is registered under it.
HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ViewProcedure), &module);
    return module;
}

// A class already registered in this module is reused, so later views do not fail on a second
// registration.
bool RegisterViewClass() {
    WNDCLASSW existing{};
    if (::GetClassInfoW(ThisModule(), kViewClassName, &existing)) {
        return true;
    }
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = ViewProcedure;
    viewClass.hInstance = ThisModule();
    viewClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    viewClass.lpszClassName = kViewClassName;
    return ::RegisterClassW(&viewClass) != 0;
}

// Both windows start at the requested size. On failure the returned null drops the half-built
// view, whose destructor destroys the holder if it exists, and the engine keeps no window handles.
std::unique_ptr<QbUiView> CreateView(std::int32_t width, std::int32_t height, QbUiEngine& engine) {
    if (!RegisterViewClass()) {
        return nullptr;
    }
    auto view = std::make_unique<QbUiView>();
    view->engine = &engine;
    view->holder = ::CreateWindowExW(0, kViewClassName, L"", WS_POPUP, 0, 0, width, height, nullptr,
                                     nullptr, ThisModule(), nullptr);
    if (view->holder == nullptr) {
        return nullptr;
    }
    // Visible from the start, but it shows only once it is reparented into the host frame, because
    // its holder is a popup created without WS_VISIBLE.
    view->window = ::CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width,
                                     height, view->holder, nullptr, ThisModule(), view.get());
    if (view->window == nullptr) {
        return nullptr;
    }
    engine.viewHolder = view->holder;
    engine.viewWindow = view->window;
    return view;
}

// A null entry point name is recorded as empty, and each argument follows on its own line.
void RecordProject(const QbUiEngineProject& project) {
    Record("project assets=" + Utf8(project.assetFolderPath) + " icu=" + Utf8(project.icuDataPath) +
           " library=" + Utf8(project.applicationLibraryPath) +
           " entry=" + (project.entryPointName ? project.entryPointName : "") +
           " options=" + std::to_string(project.options[0]) + "," +
           std::to_string(project.options[1]) + "," + std::to_string(project.options[2]));
    for (std::int32_t i = 0; i < project.entryPointArgumentCount; ++i) {
        Record(std::string("argument:") + project.entryPointArguments[i]);
    }
}

}  // namespace

extern "C" {

// Ignores the monitor and answers the configured DPI, recording it.
std::uint32_t QbUiGetMonitorDpi(HMONITOR) {
    const std::uint32_t dpi = TheState().settings.monitorDpi;
    Record("monitor_dpi " + std::to_string(dpi));
    return dpi;
}

// A controller is returned even when the view fails. Its engine then stays not running, so GetView
// returns null and registrars are refused.
QbUiViewController* QbUiViewControllerCreate(std::int32_t width, std::int32_t height,
                                             const QbUiEngineProject* project) {
    Record("create_view_controller " + std::to_string(width) + "x" + std::to_string(height));
    RecordProject(*project);
    auto controller = std::make_unique<QbUiViewController>();
    controller->engine = std::make_unique<QbUiEngine>();
    if (!TheState().settings.failView) {
        controller->view = CreateView(width, height, *controller->engine);
    }
    if (!controller->view) {
        Record("view_failed");
        std::fputs("Failed to create view controller.\n", stderr);
        std::fflush(stderr);
        return controller.release();
    }
    controller->engine->running = true;
    return controller.release();
}

void QbUiViewControllerDestroy(QbUiViewController* controller) {
    Record("destroy_view_controller");
    delete controller;
}

QbUiEngine* QbUiViewControllerGetEngine(QbUiViewController* controller) {
    Record("get_engine");
    return controller->engine.get();
}

QbUiView* QbUiViewControllerGetView(QbUiViewController* controller) {
    Record("get_view");
    return controller->view.get();
}

void QbUiViewControllerForceRedraw(QbUiViewController* controller) {
    Record("force_redraw");
    // Presenting is asynchronous: the message is posted to the view window and handled on a later
    // turn of the host's message loop, so the callback never runs inside this call.
    if (controller->view && TheState().settings.presentFrames) {
        ::PostMessageW(controller->view->window, kPresentFrameMessage, 0, 0);
    }
}

// Only messages configured through QbStandInSetHandledMessage count as handled, and result is
// written only then, with the configured value.
bool QbUiViewControllerHandleTopLevelMessage(QbUiViewController* controller, HWND, UINT message,
                                             WPARAM, LPARAM, LRESULT* result) {
    const auto& handled = TheState().settings.handledMessages;
    const auto found = handled.find(message);
    if (!controller->engine || found == handled.end()) {
        Record("top_level_message " + Hex(message) + " not_handled");
        return false;
    }
    Record("top_level_message " + Hex(message) + " handled");
    *result = found->second;
    return true;
}

HWND QbUiViewGetNativeWindow(QbUiView* view) {
    Record("get_native_window");
    return view->window;
}

void QbUiEngineReloadSystemFonts(QbUiEngine*) {
    Record("reload_system_fonts");
}

void QbUiEngineSetNextFrameCallback(QbUiEngine* engine, QbUiFrameCallback callback,
                                    void* userData) {
    Record("set_next_frame_callback");
    engine->frameCallback = callback;
    engine->frameCallbackData = userData;
}

// Refuses with null before the engine runs. After that, operator[] makes the entry the first time
// a name is asked for.
QbUiPluginRegistrar* QbUiEngineGetPluginRegistrar(QbUiEngine* engine, const char* pluginName) {
    Record(std::string("get_plugin_registrar ") + pluginName);
    if (!engine->running) {
        std::fputs("Cannot get plugin registrar on an engine that isn't running; call Run first.\n",
                   stderr);
        std::fflush(stderr);
        return nullptr;
    }
    std::unique_ptr<QbUiPluginRegistrar>& registrar = engine->registrars[pluginName];
    if (!registrar) {
        registrar = std::make_unique<QbUiPluginRegistrar>();
        registrar->name = pluginName;
        registrar->engine = engine;
    }
    return registrar.get();
}

void QbUiResyncOutputStreams(void) {
    Record("resync_output_streams");
}

// Settings go back to their defaults and the call list empties; the log file and callsCopy stay as
// they are.
void QbStandInReset(void) {
    State& state = TheState();
    state.settings = Settings{};
    state.calls.clear();
}

void QbStandInSetMonitorDpi(std::uint32_t dpi) {
    TheState().settings.monitorDpi = dpi;
}

void QbStandInSetFailView(bool fail) {
    TheState().settings.failView = fail;
}

void QbStandInSetPresentFrames(bool present) {
    TheState().settings.presentFrames = present;
}

void QbStandInSetHandledMessage(UINT message, LRESULT result) {
    TheState().settings.handledMessages[message] = result;
}

// The returned text is a snapshot, valid until the next call of this function.
const char* QbStandInCalls(void) {
    State& state = TheState();
    state.callsCopy = state.calls;
    return state.callsCopy.c_str();
}

// A null registrar is recorded as registrar=none, without touching any engine.
void QbStandInRecordPluginRegistration(QbUiPluginRegistrar* registrar, const char* pluginName) {
    if (registrar == nullptr) {
        Record(std::string("plugin_registered ") + pluginName + " registrar=none");
        return;
    }
    // Whether the host has embedded the view yet shows in the parent of the view's window.
    const QbUiEngine& engine = *registrar->engine;
    // The view counts as embedded once its window's parent is no longer the hidden holder.
    const bool embedded = ::GetParent(engine.viewWindow) != engine.viewHolder;
    Record(std::string("plugin_registered ") + pluginName + " registrar=" + registrar->name +
           (embedded ? " view=embedded" : " view=not_embedded"));
}

}  // extern "C"

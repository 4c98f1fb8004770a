#pragma once

// The C interface of the UI engine library, as the host program uses it: what the host
// passes to the engine and what it relies on getting back. The engine library is linked at
// load time (ui_engine.dll). Every call is made on the thread that owns the host window.

#include <stdbool.h>
#include <stdint.h>
#include <windows.h>

#ifdef QB_UI_ENGINE_IMPLEMENTATION
#define QB_UI_ENGINE_API __declspec(dllexport)
#else
#define QB_UI_ENGINE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// What the engine is to run. The engine copies what it needs during
// QbUiViewControllerCreate; the texts only have to live through that call. Relative paths
// are the engine's to resolve.
typedef struct QbUiEngineProject {
    const wchar_t* assetFolderPath;
    const wchar_t* icuDataPath;
    const wchar_t* applicationLibraryPath;
    // Name of the application library's entry point; empty or null for its default.
    const char* entryPointName;
    // UTF-8 texts handed to the entry point, in order.
    int32_t entryPointArgumentCount;
    const char* const* entryPointArguments;
    // Engine options; 0 leaves each at the engine's default.
    int32_t options[3];
} QbUiEngineProject;

typedef struct QbUiViewController QbUiViewController;
typedef struct QbUiEngine QbUiEngine;
typedef struct QbUiView QbUiView;
typedef struct QbUiPluginRegistrar QbUiPluginRegistrar;

// Called once, when the engine next presents a frame, with the user data given alongside.
typedef void (*QbUiFrameCallback)(void* userData);

// The DPI of a monitor; 96 means 100 %.
QB_UI_ENGINE_API uint32_t QbUiGetMonitorDpi(HMONITOR monitor);

// Creates the engine from the project, then a view controller of that size in pixels that
// runs it. Gives a controller also when creation failed: then it has no engine or no view.
// A view that cannot be created is reported on standard error as
// "Failed to create view controller.".
QB_UI_ENGINE_API QbUiViewController* QbUiViewControllerCreate(int32_t width, int32_t height,
                                                              const QbUiEngineProject* project);

// Ends the view and the engine that the controller owns, then the controller.
QB_UI_ENGINE_API void QbUiViewControllerDestroy(QbUiViewController* controller);

// The controller's engine and view: present when creation succeeded, null otherwise. Both
// are owned by the controller.
QB_UI_ENGINE_API QbUiEngine* QbUiViewControllerGetEngine(QbUiViewController* controller);
QB_UI_ENGINE_API QbUiView* QbUiViewControllerGetView(QbUiViewController* controller);

// Makes the view draw a new frame.
QB_UI_ENGINE_API void QbUiViewControllerForceRedraw(QbUiViewController* controller);

// Offers a message of the top-level window to the engine. Returns true when the engine
// handled it, with the engine's result in *result; false when the host is to handle it.
// A controller without an engine handles nothing.
QB_UI_ENGINE_API bool QbUiViewControllerHandleTopLevelMessage(QbUiViewController* controller,
                                                              HWND window, UINT message,
                                                              WPARAM wParam, LPARAM lParam,
                                                              LRESULT* result);

// The view's own window, which the host embeds as its child.
QB_UI_ENGINE_API HWND QbUiViewGetNativeWindow(QbUiView* view);

// Makes the engine pick up changed system fonts.
QB_UI_ENGINE_API void QbUiEngineReloadSystemFonts(QbUiEngine* engine);

// Sets the callback for the next presented frame; it runs once, on the window's thread,
// and is then dropped. A later call replaces a callback that has not run yet.
QB_UI_ENGINE_API void QbUiEngineSetNextFrameCallback(QbUiEngine* engine, QbUiFrameCallback callback,
                                                     void* userData);

// The engine's registrar for the plugin of that registrar name (UTF-8), owned by the
// engine. On an engine that is not running the engine writes "Cannot get plugin registrar
// on an engine that isn't running; call Run first." to standard error and gives null.
QB_UI_ENGINE_API QbUiPluginRegistrar* QbUiEngineGetPluginRegistrar(QbUiEngine* engine,
                                                                   const char* pluginName);

// Makes the engine's output streams follow standard output and standard error again after
// the process reopened them.
QB_UI_ENGINE_API void QbUiResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif

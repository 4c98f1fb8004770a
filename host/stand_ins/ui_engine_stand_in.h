#pragma once

// Controls and records of the stand-in UI engine (ui_engine.dll built from
// ui_engine_stand_in.cpp), for tests. The stand-in implements host/ui_engine.h with a real
// child window and no rendering.
//
// Every call of the engine interface is recorded as one line, in order. A process started
// by a test is set up through its environment instead:
//   QB_STAND_IN_LOG          file that every recorded line is appended to as it happens
//   QB_STAND_IN_FAIL_VIEW    "1": the view cannot be created
//   QB_STAND_IN_DPI          the DPI of every monitor (96 without it)
//   QB_STAND_IN_FRAME_EVENT  name of an event that is set once a next-frame callback ran

#include <stdbool.h>
#include <stdint.h>
#include <windows.h>

#include "host/ui_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

// Forgets the recorded calls and restores every setting to its default (DPI 96, the view
// created, frames presented, no message handled by the engine).
QB_UI_ENGINE_API void QbStandInReset(void);

QB_UI_ENGINE_API void QbStandInSetMonitorDpi(uint32_t dpi);

// When true, creating a view controller makes the engine but not the view.
QB_UI_ENGINE_API void QbStandInSetFailView(bool fail);

// When false, a forced redraw presents no frame, so the next-frame callback never runs.
QB_UI_ENGINE_API void QbStandInSetPresentFrames(bool present);

// Makes the engine report the message as handled, with that result.
QB_UI_ENGINE_API void QbStandInSetHandledMessage(UINT message, LRESULT result);

// Every call recorded since the last reset, one line each, each ending in "\n". Valid until
// the next call into the stand-in.
QB_UI_ENGINE_API const char* QbStandInCalls(void);

// Records that the plugin of that name registered itself with the registrar; stand-in
// plugins call it from their registration functions.
QB_UI_ENGINE_API void QbStandInRecordPluginRegistration(QbUiPluginRegistrar* registrar,
                                                        const char* pluginName);

#ifdef __cplusplus
}
#endif

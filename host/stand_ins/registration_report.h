#pragma once

// How the stand-in plugins make their registration visible: they tell the stand-in engine,
// which records it with the engine's own calls. Looked up at run time, so a stand-in
// plugin registered with another engine does nothing.

#include <windows.h>

#include "host/ui_engine.h"

namespace quillbarge::host {

inline void ReportRegistration(QbUiPluginRegistrar* registrar, const char* pluginName) {
    HMODULE engine = ::GetModuleHandleW(L"ui_engine.dll");
    if (engine == nullptr) {
        return;
    }
    FARPROC found = ::GetProcAddress(engine, "QbStandInRecordPluginRegistration");
    if (found == nullptr) {
        return;
    }
    using Record = void (*)(QbUiPluginRegistrar*, const char*);
    reinterpret_cast<Record>(reinterpret_cast<void (*)()>(found))(registrar, pluginName);
}

}  // namespace quillbarge::host

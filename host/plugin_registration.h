#pragma once

// Registration of the native plugins with a running engine.

#include "host/ui_engine.h"

namespace quillbarge::host {

// Registers the seven plugins with the engine, once, in their fixed order. Call only once
// the engine and its view exist; the host checks nothing of the registrations.
void RegisterAllPlugins(QbUiEngine* engine);

}  // namespace quillbarge::host

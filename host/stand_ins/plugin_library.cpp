// A stand-in plugin library: one registration function, exported by name, that records its
// registration. Built once per plugin, with QB_PLUGIN_NAME set to the plugin's registrar
// name.

#include "host/stand_ins/registration_report.h"
#include "host/ui_engine.h"

#define QB_CONCAT_INNER(a, b) a##b
#define QB_CONCAT(a, b) QB_CONCAT_INNER(a, b)
#define QB_STRINGIFY_INNER(a) #a
#define QB_STRINGIFY(a) QB_STRINGIFY_INNER(a)

extern "C" __declspec(dllexport) void QB_CONCAT(QB_PLUGIN_NAME, RegisterWithRegistrar)(
    QbUiPluginRegistrar* registrar) {
    quillbarge::host::ReportRegistration(registrar, QB_STRINGIFY(QB_PLUGIN_NAME));
}

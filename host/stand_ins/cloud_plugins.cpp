// Stand-ins for the two plugins of the cloud SDK that the program compiles in. The SDK is
// not available to this build; these have the same exported shape and record their
// registration with the stand-in engine.

#include "host/plugins.h"
#include "host/stand_ins/registration_report.h"

void CloudDocumentsPluginRegisterWithRegistrar(QbUiPluginRegistrar* registrar) {
    quillbarge::host::ReportRegistration(registrar, "CloudDocumentsPlugin");
}

void CloudCorePluginRegisterWithRegistrar(QbUiPluginRegistrar* registrar) {
    quillbarge::host::ReportRegistration(registrar, "CloudCorePlugin");
}

// No other plugin of the SDK is in the program, so nothing ever calls this.
void CloudCorePluginAddDependentPlugin(const char*) {}

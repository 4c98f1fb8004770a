/*
 * Registers each native plugin with a running engine, in the order of kPlugins. For every entry
 * the engine hands out a registrar under that entry's name, and the entry's registration function
 * receives it. Nothing is checked or returned.
 */
#include "host/plugin_registration.h"

#include <string>

#include "host/plugins.h"

namespace quillbarge::host {

namespace {

using RegistrationFunction = void (*)(QbUiPluginRegistrar*);

struct Plugin {
    const char* registrarName;
    RegistrationFunction registerWithRegistrar;
};

// In registration order.
// Not constexpr: the address of an imported function is known only once it is loaded.
const Plugin kPlugins[] = {
    {"DeepLinkReceiverPlugin", &DeepLinkReceiverPluginRegisterWithRegistrar},
    {"CloudDocumentsPlugin", &CloudDocumentsPluginRegisterWithRegistrar},
    {"FfmpegRunnerPlugin", &FfmpegRunnerPluginRegisterWithRegistrar},
    {"CloudCorePlugin", &CloudCorePluginRegisterWithRegistrar},
    {"ShareActionPlugin", &ShareActionPluginRegisterWithRegistrar},
    {"ContentReaderPlugin", &ContentReaderPluginRegisterWithRegistrar},
    {"UrlLauncherPlugin", &UrlLauncherPluginRegisterWithRegistrar},
};

}  // namespace

void RegisterAllPlugins(QbUiEngine* engine) {
    for (const Plugin& plugin : kPlugins) {
        const std::string name = plugin.registrarName;
        // The registrar goes on exactly as the engine returns it, null included; the engine
        // implementation shown returns null when it is not running, for example after its view
        // failed.
        plugin.registerWithRegistrar(QbUiEngineGetPluginRegistrar(engine, name.c_str()));
    }
}

}  // namespace quillbarge::host

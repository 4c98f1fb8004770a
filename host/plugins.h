#pragma once

// Registration functions of the native plugins. Five live in plugin libraries beside the
// program and are imported by name at load time, so the program does not start without
// them; the two cloud plugins are compiled into the program and exported by name.

#include "host/ui_engine.h"

extern "C" {

__declspec(dllimport) void DeepLinkReceiverPluginRegisterWithRegistrar(
    QbUiPluginRegistrar* registrar);
__declspec(dllimport) void FfmpegRunnerPluginRegisterWithRegistrar(QbUiPluginRegistrar* registrar);
__declspec(dllimport) void ShareActionPluginRegisterWithRegistrar(QbUiPluginRegistrar* registrar);
__declspec(dllimport) void ContentReaderPluginRegisterWithRegistrar(QbUiPluginRegistrar* registrar);
__declspec(dllimport) void UrlLauncherPluginRegisterWithRegistrar(QbUiPluginRegistrar* registrar);

// The document-database plugin of the cloud SDK.
__declspec(dllexport) void CloudDocumentsPluginRegisterWithRegistrar(
    QbUiPluginRegistrar* registrar);
// The core plugin of the cloud SDK, and its hook through which the SDK's other plugins
// register themselves with it.
__declspec(dllexport) void CloudCorePluginRegisterWithRegistrar(QbUiPluginRegistrar* registrar);
__declspec(dllexport) void CloudCorePluginAddDependentPlugin(const char* pluginName);
}

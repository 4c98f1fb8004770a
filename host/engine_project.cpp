/*
 * Builds the paths and arguments that start the UI engine, then turns them into the C structure
 * the engine takes. InFolder fills the three paths from one folder. EngineProjectArgument copies
 * pointers, not text, out of a finished EngineProject.
 */
#include "host/engine_project.h"

namespace quillbarge::host {

namespace {
// The engine's convention for the name of its asset folder.
constexpr wchar_t kAssetFolderName[] = L"ui_assets";
constexpr wchar_t kIcuDataName[] = L"icudtl.dat";
constexpr wchar_t kApplicationLibraryName[] = L"app.so";
}  // namespace

EngineProject EngineProject::InFolder(const std::wstring& folder) {
    EngineProject project;
    project.assetFolderPath = folder + L"\\" + kAssetFolderName;
    project.icuDataPath = folder + L"\\" + kIcuDataName;
    project.applicationLibraryPath = folder + L"\\" + kApplicationLibraryName;
    return project;
}

EngineProjectArgument::EngineProjectArgument(const EngineProject& project) {
    // arguments_ holds one pointer per argument string. Its data() is taken only after every push,
    // so the array the engine sees is not moved by a later reallocation.
    arguments_.reserve(project.entryPointArguments.size());
    for (const std::string& argument : project.entryPointArguments) {
        arguments_.push_back(argument.c_str());
    }
    value_.assetFolderPath = project.assetFolderPath.c_str();
    value_.icuDataPath = project.icuDataPath.c_str();
    value_.applicationLibraryPath = project.applicationLibraryPath.c_str();
    value_.entryPointName = project.entryPointName.c_str();
    value_.entryPointArgumentCount = static_cast<std::int32_t>(arguments_.size());
    value_.entryPointArguments = arguments_.data();
    for (std::size_t i = 0; i < project.options.size(); ++i) {
        value_.options[i] = project.options[i];
    }
}

}  // namespace quillbarge::host

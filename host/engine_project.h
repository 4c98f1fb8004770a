#pragma once

// What the host hands the UI engine to run: the engine project.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/ui_engine.h"

namespace quillbarge::host {

struct EngineProject {
    std::wstring assetFolderPath;
    std::wstring icuDataPath;
    std::wstring applicationLibraryPath;
    std::string entryPointName;
    std::vector<std::string> entryPointArguments;
    std::array<std::int32_t, 3> options{};

    // The project of a folder: the engine's asset folder, the ICU data file and the
    // application library, each a relative path formed as folder + "\" + name. No entry
    // point name, no arguments, every option 0.
    static EngineProject InFolder(const std::wstring& folder);
};

// The project as the engine's C interface takes it. Points into the project, which must
// stay alive and unchanged while this is used.
class EngineProjectArgument {
  public:
    explicit EngineProjectArgument(const EngineProject& project);
    EngineProjectArgument(const EngineProjectArgument&) = delete;
    EngineProjectArgument& operator=(const EngineProjectArgument&) = delete;

    const QbUiEngineProject* get() const { return &value_; }

  private:
    std::vector<const char*> arguments_;
    QbUiEngineProject value_{};
};

}  // namespace quillbarge::host

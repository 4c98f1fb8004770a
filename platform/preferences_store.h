#pragma once

// Key-value preferences that outlive the program. Loaded once per process; reads are
// answered from memory.

#include <memory>
#include <optional>

#include <QString>

namespace quillbarge::platform {

class PreferencesStore {
  public:
    virtual ~PreferencesStore() = default;
    virtual std::optional<QString> text(const QString& key) const = 0;
    virtual void setText(const QString& key, const QString& value) = 0;

    // The user's store (QSettings of the application), or one file when a path is given
    // (tests).
    static std::shared_ptr<PreferencesStore> system(const QString& filePath = {});
};

}  // namespace quillbarge::platform

#pragma once

// Keeps the computer from sleeping while a long job runs. Where the desktop offers no way
// to do that, it silently does nothing.

#include <memory>

namespace quillbarge::platform {

class KeepAwake {
  public:
    virtual ~KeepAwake() = default;
    // On takes the lock (again taking it is harmless); off releases it.
    virtual void setEnabled(bool on) = 0;

    static std::shared_ptr<KeepAwake> system();
};

}  // namespace quillbarge::platform

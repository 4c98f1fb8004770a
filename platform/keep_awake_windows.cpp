// The keep-awake lock on Windows: the system stays awake while the lock is on.

#include <windows.h>

#include "platform/keep_awake.h"

namespace quillbarge::platform {

namespace {

class ExecutionStateKeepAwake : public KeepAwake {
  public:
    ~ExecutionStateKeepAwake() override { setEnabled(false); }

    void setEnabled(bool on) override {
        SetThreadExecutionState(on ? (ES_CONTINUOUS | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS);
    }
};

}  // namespace

std::shared_ptr<KeepAwake> KeepAwake::system() {
    return std::make_shared<ExecutionStateKeepAwake>();
}

}  // namespace quillbarge::platform

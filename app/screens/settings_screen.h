#pragma once

// The Settings screen: the three settings of UserInputs that the next copy run uses. The
// view binds to UserInputs directly; this class only reports the screen's view.

#include <QtQml/qqmlregistration.h>

#include "app/screen_state.h"

namespace quillbarge {

class SettingsScreenState : public quillbarge::ScreenState {
    Q_OBJECT
    QML_ELEMENT

    // The two numeric settings of UserInputs as the sliders take them.
    Q_PROPERTY(int httpTimeoutSeconds READ httpTimeoutSeconds WRITE setHttpTimeoutSeconds NOTIFY
                   changed)
    Q_PROPERTY(int maxAttempts READ maxAttempts WRITE setMaxAttempts NOTIFY changed)

  public:
    using ScreenState::ScreenState;

    int httpTimeoutSeconds() const;
    void setHttpTimeoutSeconds(int value);
    int maxAttempts() const;
    void setMaxAttempts(int value);

  signals:
    void changed();

  protected:
    void ready() override;
};

}  // namespace quillbarge

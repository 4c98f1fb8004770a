#pragma once

// The Settings screen: the three settings of UserInputs that the next copy run uses. The
// view binds to UserInputs directly; this class only reports the screen's view.

#include <QtQml/qqmlregistration.h>

#include "app/screen_state.h"

namespace quillbarge {

class SettingsScreenState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT

  public:
    using ScreenState::ScreenState;

  protected:
    void ready() override;
};

}  // namespace quillbarge

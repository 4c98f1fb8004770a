/*
 * Backs the Settings screen's two sliders by reading and writing UserInputs directly. Both getters
 * give 0 while userInputs() is null. ready() logs the screen view and relays every UserInputs
 * change as this screen's changed signal, so both properties refresh together.
 */
#include "app/screens/settings_screen.h"

#include "app/services/universal_analytics_service.h"

namespace quillbarge {

void SettingsScreenState::ready() {
    UniversalAnalytics::logScreenView(QStringLiteral("SettingsScreen"), QStringLiteral("Settings"));
    connect(userInputs(), &UserInputs::changed, this, &SettingsScreenState::changed);
    emit changed();
}

int SettingsScreenState::httpTimeoutSeconds() const {
    return userInputs() ? static_cast<int>(userInputs()->httpTimeoutSeconds()) : 0;
}

void SettingsScreenState::setHttpTimeoutSeconds(int value) {
    userInputs()->setHttpTimeoutSeconds(value);
}

int SettingsScreenState::maxAttempts() const {
    return userInputs() ? static_cast<int>(userInputs()->maxAttempts()) : 0;
}

void SettingsScreenState::setMaxAttempts(int value) {
    userInputs()->setMaxAttempts(value);
}

}  // namespace quillbarge

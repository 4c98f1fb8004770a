#include "app/screens/settings_screen.h"

#include "app/services/universal_analytics_service.h"

namespace quillbarge {

void SettingsScreenState::ready() {
    UniversalAnalytics::logScreenView(QStringLiteral("SettingsScreen"), QStringLiteral("Settings"));
}

}  // namespace quillbarge

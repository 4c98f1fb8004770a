#include "app/services/universal_analytics_service.h"

#include "build_settings.h"

namespace quillbarge {

namespace {

bool sendingEnabled() {
    return !build::analyticsMeasurementId.empty() && !build::analyticsApiSecret.empty();
}

}  // namespace

void UniversalAnalytics::logEvent(const QString& name, const EventParameters& parameters) {
    (void)name;
    (void)parameters;
    if (!sendingEnabled()) {
        return;
    }
}

void UniversalAnalytics::logScreenView(const QString& screenClass, const QString& screenName,
                                       const EventParameters& parameters) {
    (void)screenClass;
    (void)screenName;
    (void)parameters;
    if (!sendingEnabled()) {
        return;
    }
}

void UniversalAnalytics::trackWizardStep(const QString& screenClass, const QString& screenName,
                                         int stepNumber) {
    (void)screenClass;
    (void)screenName;
    (void)stepNumber;
    if (!sendingEnabled()) {
        return;
    }
}

}  // namespace quillbarge

#pragma once

// Anonymous usage events, sent fire-and-forget to the analytics collection endpoint. An
// empty measurement identifier or API secret (the default build) switches all sending off.
// Nothing here ever blocks the user-interface thread or shows anything to the user.

#include <QString>
#include <QVariant>

#include "app/data/insertion_ordered.h"

namespace quillbarge {

namespace platform {
class PreferencesStore;
}

// Parameter names to texts or whole numbers, sent in this order.
using EventParameters = InsertionOrderedMap<QString, QVariant>;

class UniversalAnalytics {
  public:
    UniversalAnalytics() = delete;

    // Sends one event; completes without waiting for the answer.
    static void logEvent(const QString& name, const EventParameters& parameters = {});
    // "screen_view" with "firebase_screen" and "firebase_screen_class" first, then the
    // given parameters (a key already there replaces that value in its place).
    static void logScreenView(const QString& screenClass, const QString& screenName,
                              const EventParameters& parameters = {});
    // A wizard screen's opening: its screen view and, once that request has finished, the
    // "funnel" event with "step_number" and "step_name".
    static void trackWizardStep(const QString& screenClass, const QString& screenName,
                                int stepNumber);
};

}  // namespace quillbarge

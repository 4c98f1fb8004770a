#pragma once

// Anonymous usage events, sent fire-and-forget to the analytics collection endpoint. An
// empty measurement identifier or API secret (the default build) switches all sending off.
// Nothing here ever blocks the user-interface thread or shows anything to the user; a
// request that fails leaves one console line that never holds the request's address.
// Everything runs on the user-interface thread.

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QVariant>

#include "app/data/insertion_ordered.h"

namespace quillbarge {

namespace platform {
class PreferencesStore;
}

// Parameter names to texts or whole numbers, sent in this order.
using EventParameters = InsertionOrderedMap<QString, QVariant>;

// Where and as whom events are sent.
struct AnalyticsSettings {
    // Scheme and host (and port) of the collection endpoint, e.g. "https://host".
    QString collectionBase;
    QString measurementId;
    QString apiSecret;
};

class UniversalAnalytics {
  public:
    using Finished = std::function<void()>;

    UniversalAnalytics() = delete;

    // Sends one event. `finished` (optional) runs once its request has ended, however it
    // ended, or at once when nothing is sent.
    static void logEvent(const QString& name, const EventParameters& parameters = {},
                         Finished finished = {});
    // "screen_view" with "firebase_screen" and "firebase_screen_class" first, then the
    // given parameters (a key already there replaces that value in its place).
    static void logScreenView(const QString& screenClass, const QString& screenName,
                              const EventParameters& parameters = {}, Finished finished = {});
    // A wizard screen's opening: its screen view and, once that request has finished, the
    // "funnel" event with "step_number" and "step_name".
    static void trackWizardStep(const QString& screenClass, const QString& screenName,
                                int stepNumber);

    // The store that keeps "ga_client_id"; the user's preferences unless given.
    static void usePreferences(std::shared_ptr<platform::PreferencesStore> preferences);
    // Replaces the build's settings (tests point them at a collector on this machine);
    // nothing goes back to the build's settings.
    static void useSettings(std::optional<AnalyticsSettings> settings);

  private:
    static void _sendRestEvent(const QString& name, const EventParameters& parameters,
                               Finished finished);
    static QString _getClientId();
};

}  // namespace quillbarge

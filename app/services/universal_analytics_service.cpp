/*
 * Builds analytics events as JSON and posts them to the collection endpoint. Every public call
 * goes through _sendRestEvent, which takes the settings, a client identifier kept in the
 * preferences store, and the parameters in their insertion order. Settings and store sit in one
 * process-wide Configuration, filled lazily unless usePreferences or useSettings put something
 * there first. Each request gets its own network manager, which is deleted with its reply when the
 * request finishes; only then does the optional completion callback run.
 */
#include "app/services/universal_analytics_service.h"

#include <array>
#include <cstdio>

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>
#include <QUuid>

#include "build_settings.h"
#include "platform/preferences_store.h"

namespace quillbarge {

namespace {

// Once this key holds a value, every later event from any run of the program reuses that
// identifier.
const QString clientIdKey = QStringLiteral("ga_client_id");

QString fromBase64(std::string_view text) {
    return QString::fromUtf8(
        QByteArray::fromBase64(QByteArray(text.data(), static_cast<qsizetype>(text.size()))));
}

struct Configuration {
    std::optional<AnalyticsSettings> settings;
    std::shared_ptr<platform::PreferencesStore> preferences;
};

Configuration& configuration() {
    static Configuration instance;
    return instance;
}

// Decoded at the first event and kept for the life of the process.
const AnalyticsSettings& settings() {
    // A value is decoded only while the slot is empty, so a replacement from useSettings is kept.
    // useSettings(std::nullopt) makes the next event decode the build's values again.
    auto& configured = configuration().settings;
    if (!configured) {
        configured = AnalyticsSettings{
            QStringLiteral("https://") +
                QString::fromUtf8(build::analyticsHost.data(),
                                  static_cast<qsizetype>(build::analyticsHost.size())),
            fromBase64(build::analyticsMeasurementIdBase64),
            fromBase64(build::analyticsApiSecretBase64)};
    }
    return *configured;
}

platform::PreferencesStore& preferences() {
    auto& store = configuration().preferences;
    // The system store is made only when usePreferences gave no store, or gave a null one.
    if (!store) {
        store = platform::PreferencesStore::system();
    }
    return *store;
}

// A version 4 UUID in its canonical lower-case form, from the system's cryptographic
// random source.
QString newClientId() {
    // Four 32-bit words give the 16 bytes a UUID needs.
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()),
                     static_cast<qsizetype>(sizeof(words)));
    // Byte 6 gets the version nibble 4: for example, 0xab becomes 0x4b.
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
    // Byte 8 gets the top bits 10 of the RFC 4122 variant: for example, 0xff becomes 0xbf.
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

nlohmann::ordered_json jsonValue(const QVariant& value) {
    // Only these integral types become JSON numbers. Every other value goes as its text, so true
    // is sent as "true" and 1.5 as "1.5".
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::Short:
            return value.toLongLong();
        default:
            return value.toString().toStdString();
    }
}

// The failure's description without the request's address, which carries the API secret.
QString withoutAddress(QString text, const QUrl& address, const AnalyticsSettings& used) {
    // The full forms come before the bare query, because replacing the query first would break the
    // full forms' match and leave the host and path in the text. Empty forms are skipped.
    for (const QString& form :
         {address.toString(), QString::fromUtf8(address.toEncoded()), address.query(),
          QString::fromUtf8(address.toEncoded(QUrl::FullyEncoded | QUrl::RemoveQuery))}) {
        if (!form.isEmpty()) {
            text.replace(form, QStringLiteral("<address>"));
        }
    }
    // The secret is masked on its own in case the text carries it outside any address form. It is
    // never empty here, because _sendRestEvent returns early when it is.
    text.replace(used.apiSecret, QStringLiteral("<secret>"));
    return text;
}

}  // namespace

void UniversalAnalytics::usePreferences(std::shared_ptr<platform::PreferencesStore> store) {
    configuration().preferences = std::move(store);
}

void UniversalAnalytics::useSettings(std::optional<AnalyticsSettings> replacement) {
    configuration().settings = std::move(replacement);
}

void UniversalAnalytics::logEvent(const QString& name, const EventParameters& parameters,
                                  Finished finished) {
    _sendRestEvent(name, parameters, std::move(finished));
}

void UniversalAnalytics::logScreenView(const QString& screenClass, const QString& screenName,
                                       const EventParameters& parameters, Finished finished) {
    EventParameters all{{QStringLiteral("firebase_screen"), screenName},
                        {QStringLiteral("firebase_screen_class"), screenClass}};
    for (const auto& [key, value] : parameters) {
        all.insert(key, value);
    }
    _sendRestEvent(QStringLiteral("screen_view"), all, std::move(finished));
}

void UniversalAnalytics::trackWizardStep(const QString& screenClass, const QString& screenName,
                                         int stepNumber) {
    // The lambda captures by value because it runs after this call has returned. The funnel event
    // it sends takes no callback.
    logScreenView(screenClass, screenName, {}, [screenName, stepNumber] {
        logEvent(QStringLiteral("funnel"), {{QStringLiteral("step_number"), stepNumber},
                                            {QStringLiteral("step_name"), screenName}});
    });
}

QString UniversalAnalytics::_getClientId() {
    // No wait lies between the read and the store, so overlapping first events share one.
    if (auto stored = preferences().text(clientIdKey)) {
        return *stored;
    }
    const QString created = newClientId();
    preferences().setText(clientIdKey, created);
    return created;
}

void UniversalAnalytics::_sendRestEvent(const QString& name, const EventParameters& parameters,
                                        Finished finished) {
    const AnalyticsSettings& used = settings();
    // With sending off, finished runs at once and synchronously, so trackWizardStep still reaches
    // its funnel event, which also sends nothing.
    if (used.measurementId.isEmpty() || used.apiSecret.isEmpty()) {
        if (finished) {
            finished();
        }
        return;
    }
    // ordered_json keeps the keys in the order the parameters were inserted.
    auto params = nlohmann::ordered_json::object();
    for (const auto& [key, value] : parameters) {
        params[key.toStdString()] = jsonValue(value);
    }
    nlohmann::ordered_json body;
    // The body looks like {"client_id":"…","events":[{"name":"screen_view","params":{…}}]}.
    body["client_id"] = _getClientId().toStdString();
    body["events"] = nlohmann::ordered_json::array(
        {nlohmann::ordered_json{{"name", name.toStdString()}, {"params", std::move(params)}}});

    // The two values go into the address as they are.
    const QUrl address(used.collectionBase + QStringLiteral("/mp/collect?measurement_id=") +
                       used.measurementId + QStringLiteral("&api_secret=") + used.apiSecret);
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("text/plain; charset=utf-8"));
    // A manager of its own gives the event a connection of its own, closed with it. The
    // manager runs its transfer on a thread of its own; as a child of the application
    // object it is ended with it when the program closes during a send.
    auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkReply* reply = manager->post(request, QByteArray::fromStdString(body.dump()));
    // Because the manager is the connection's context, the lambda is dropped if the manager is
    // destroyed first, for example when the application object ends during a send. In that case
    // finished never runs.
    QObject::connect(
        reply, &QNetworkReply::finished, manager,
        [manager, reply, address, used, finished = std::move(finished)] {
            // Any answer counts as delivered, whatever its status.
            const bool answered =
                reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
            if (reply->error() != QNetworkReply::NoError && !answered) {
                std::fprintf(
                    stderr, "Analytics Rest Error: %s\n",
                    withoutAddress(reply->errorString(), address, used).toUtf8().constData());
            }
            // deleteLater is used because this runs inside the reply's own finished signal.
            reply->deleteLater();
            manager->deleteLater();
            if (finished) {
                finished();
            }
        });
}

}  // namespace quillbarge

#pragma once

#include "base/json.h"
#include "compute/provider_api.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>
#include <QtGlobal>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tovanel {

// Whether a model reads pictures. Stored as its word.
class ReadsImages {
public:
    enum class Case : quint8 { yes, no, unknown };
    using enum Case;

    static constexpr std::array<Case, 3> all = { yes, no, unknown };

    constexpr ReadsImages() = default;
    constexpr ReadsImages(Case c)
        : case_(c)
    {
    }
    constexpr operator Case() const { return case_; }

    QString word() const;
    static std::optional<ReadsImages> fromWord(QStringView word);

private:
    Case case_ = unknown;
};

template <> struct JsonEnum<ReadsImages> {
    static constexpr std::array cases {
        std::pair { ReadsImages::yes, std::string_view { "yes" } },
        std::pair { ReadsImages::no, std::string_view { "no" } },
        std::pair { ReadsImages::unknown, std::string_view { "unknown" } },
    };
};

// One model of a provider.
struct ModelEntry {
    // The model's identifier exactly as the server lists it and requests name it.
    QString id;
    // The user allows the model to be used; only enabled models are offered.
    bool enabled = false;
    // What the server's model list told of its picture reading.
    ReadsImages found = ReadsImages::unknown;
    // The result of the last picture-reading test.
    std::optional<ReadsImages> tested;
    // The user's own statement.
    std::optional<ReadsImages> marked;
    // Enabled, but the last scan of its server did not list it.
    bool notListed = false;
    // Its thinking can only be switched off or on.
    bool onOff = false;

    // Whether the model reads pictures, all records considered: the user's mark, else what the
    // last scan found unless it did not say, else the test's result, else unknown.
    ReadsImages verdict() const;

    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const ModelEntry&) const = default;
};

// Names one model of one provider. It may name a provider or model that no longer exists.
struct ModelRef {
    QUuid provider;
    QString model;

    // The model's key in dictionaries: the provider's id as upper-case text, "/", the model id.
    QString key() const;

    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const ModelRef&) const = default;
};

size_t qHash(const ModelRef& ref, size_t seed = 0) noexcept;

// One configured model server.
struct Provider {
    QUuid id;
    QString name;
    // Exactly as the user typed it; made into a URL by Address::url whenever it is used.
    QString address;
    ProviderAPI api = ProviderAPI::openai;
    // The user picked the interface; while false it follows ProviderAPI::guess of the address.
    bool apiChosen = true;
    // The user's access key for this server; sent only when present and not empty.
    std::optional<QString> key;
    bool isOn = true;
    QList<ModelEntry> models;
    // When the model list was last scanned successfully.
    std::optional<QDateTime> lastScan;

    // The built-in provider of a model server on this machine; a new value each time.
    static Provider local();
    // Its fixed id: "00000000-0000-0000-0000-000000001234".
    static constexpr QUuid localID { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34 };

    // The first entry whose id equals modelID exactly.
    std::optional<ModelEntry> model(const QString& modelID) const;

    // The server's host and port joined by ":": requests to one key share one turn queue. An
    // address that cannot be read is its own key.
    QString turnKey() const;
    // The name says no more than the address (the built-in one's "127.0.0.1:1234" at
    // "http://127.0.0.1:1234"): a text that shows both shows the address once.
    bool nameIsAddress() const;

    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const Provider&) const = default;
};

void readJson(const JsonIn& in, ModelEntry& out);
QJsonValue toJson(const ModelEntry& entry);
void readJson(const JsonIn& in, ModelRef& out);
QJsonValue toJson(const ModelRef& ref);
void readJson(const JsonIn& in, Provider& out);
QJsonValue toJson(const Provider& provider);

} // namespace tovanel

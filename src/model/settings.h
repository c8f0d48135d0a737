#pragma once

#include "base/json.h"
#include "compute/provider.h"
#include "compute/thinking.h"
#include "exploring/explore_settings.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace tovanel {

// Which tab of a translation behavior's participants column is shown.
enum class ParticipantsTab { participants, groups };

template <> struct JsonEnum<ParticipantsTab> {
    static constexpr std::array cases {
        std::pair { ParticipantsTab::participants, std::string_view { "participants" } },
        std::pair { ParticipantsTab::groups, std::string_view { "groups" } },
    };
};

// The whole configuration of the program: the document "settings". A default-made value is what
// the program starts from when there is no document.
struct Settings {
    // The interface language's name, also the language messages are translated into.
    QString mainLanguage = QStringLiteral("English");
    // Requests at once on one local model server, and on one other server.
    int concurrentLocal = 3;
    int concurrentCloud = 6;
    // In the order shown; the built-in local provider is always among them.
    QList<Provider> providers = { Provider::local() };
    // Reads snapshots, runs looks, translates replies, regroups messages, tries instructions.
    std::optional<ModelRef> behaviorsDefault = builtInDefault();
    // Answers training, makes rules, runs one-off commands; exploring's model unless it chooses one.
    std::optional<ModelRef> refiningDefault = builtInDefault();
    // The thinking level chosen per model (ModelRef::key) for each of the two uses.
    QMap<QString, Thinking> behaviorsThinking;
    QMap<QString, Thinking> refiningThinking;
    // The version whose installation was started when the program last quit to install it.
    std::optional<QString> updateApplyAttempted;
    // The version whose installation was found not to have taken effect.
    std::optional<QString> updateApplyFailed;
    bool participantsOpen = false;
    ParticipantsTab participantsTab = ParticipantsTab::participants;
    bool keepAwake = false;
    bool animateIcon = true;
    bool debugLogging = false;
    // Exploring's settings per level, under ExploreLevel::key.
    QMap<QString, ExploreSettings> exploring;

    // The built-in local provider's model, the default of both defaults.
    static ModelRef builtInDefault();

    // The first provider with that id; none for no id.
    std::optional<Provider> provider(const std::optional<QUuid>& id) const;

    struct Offered {
        Provider provider;
        ModelEntry entry;
        bool operator==(const Offered&) const = default;
    };
    // The provider and entry of a model that may be asked: its provider is switched on and the
    // model enabled. None otherwise.
    std::optional<Offered> offered(const std::optional<ModelRef>& ref) const;

    // The models that may be chosen as defaults: enabled models of switched-on providers whose
    // picture reading is not known to be missing, in the order shown.
    QList<ModelRef> defaultCandidates() const;

    // The thinking level a model is asked with, as behaviors' model or as refining model.
    Thinking thinking(const std::optional<ModelRef>& ref, bool refining) const;

    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const Settings&) const = default;
};

// Starts from Settings() and replaces what the document holds; puts the built-in local provider
// first when no provider has its id. A value of the wrong type or an unknown word anywhere refuses
// the whole document, so a document from a newer build never loses its providers to a half-read.
void readJson(const JsonIn& in, Settings& out);
QJsonValue toJson(const Settings& value);

// The interface languages offered for the main language.
namespace Languages {

// "English", then every language of the catalogue that is not its source, in its order. Made once.
const QStringList& all();

// all(), with `keeping` added last when it is not among them, so that a main language the
// catalogue lacks stays selectable.
QStringList offered(const QString& keeping);

} // namespace Languages

} // namespace tovanel

#include "model/settings.h"

#include "text/l10n.h"

#include <algorithm>

namespace tovanel {

ModelRef Settings::builtInDefault()
{
    const Provider local = Provider::local();
    return ModelRef { local.id, local.models.first().id };
}

std::optional<Provider> Settings::provider(const std::optional<QUuid>& id) const
{
    if (!id)
        return std::nullopt;
    for (const Provider& p : providers) {
        if (p.id == *id)
            return p;
    }
    return std::nullopt;
}

std::optional<Settings::Offered> Settings::offered(const std::optional<ModelRef>& ref) const
{
    if (!ref)
        return std::nullopt;
    const std::optional<Provider> p = provider(ref->provider);
    if (!p || !p->isOn)
        return std::nullopt;
    const std::optional<ModelEntry> entry = p->model(ref->model);
    if (!entry || !entry->enabled)
        return std::nullopt;
    return Offered { *p, *entry };
}

QList<ModelRef> Settings::defaultCandidates() const
{
    QList<ModelRef> candidates;
    for (const Provider& p : providers) {
        if (!p.isOn)
            continue;
        for (const ModelEntry& entry : p.models) {
            if (entry.enabled && entry.verdict() != ReadsImages::no)
                candidates.append(ModelRef { p.id, entry.id });
        }
    }
    return candidates;
}

Thinking Settings::thinking(const std::optional<ModelRef>& ref, bool refining) const
{
    if (!ref)
        return Thinking::none;
    const std::optional<Provider> p = provider(ref->provider);
    if (!p)
        return Thinking::none;
    // Whether the provider is on or the model enabled does not matter here: the level is what the
    // model would be asked with.
    const std::optional<ModelEntry> entry = p->model(ref->model);
    const bool onOff = entry && entry->onOff;
    const QList<Thinking> levels = Thinking::offered(p->api, onOff);
    const QMap<QString, Thinking>& chosen = refining ? refiningThinking : behaviorsThinking;
    const auto it = chosen.constFind(ref->key());
    Thinking level = Thinking::none;
    if (it != chosen.cend())
        level = it.value();
    else if (onOff)
        level = Thinking::off;
    else if (p->api == ProviderAPI::anthropic)
        level = Thinking::low;
    return level.fitted(levels);
}

void readJson(const JsonIn& in, Settings& out)
{
    out = Settings();
    if (!in.expectObject())
        return;
    out.mainLanguage = in.get(u"mainLanguage", out.mainLanguage);
    out.concurrentLocal = in.get(u"concurrentLocal", out.concurrentLocal);
    out.concurrentCloud = in.get(u"concurrentCloud", out.concurrentCloud);

    out.providers = in.get(u"providers", QList<Provider> {});
    const bool hasLocal = std::any_of(out.providers.cbegin(), out.providers.cend(),
        [](const Provider& p) { return p.id == Provider::localID; });
    if (!hasLocal)
        out.providers.prepend(Provider::local());

    // Here null and missing differ: null is "no default", missing is the built-in one.
    if (in.hasKey(u"behaviorsDefault"))
        out.behaviorsDefault = in.maybe<ModelRef>(u"behaviorsDefault");
    if (in.hasKey(u"refiningDefault"))
        out.refiningDefault = in.maybe<ModelRef>(u"refiningDefault");
    else
        out.refiningDefault = out.behaviorsDefault;

    out.behaviorsThinking = in.get(u"behaviorsThinking", QMap<QString, Thinking> {});
    out.refiningThinking = in.get(u"refiningThinking", out.behaviorsThinking);
    out.updateApplyAttempted = in.maybe<QString>(u"updateApplyAttempted");
    out.updateApplyFailed = in.maybe<QString>(u"updateApplyFailed");
    out.participantsOpen = in.get(u"participantsOpen", out.participantsOpen);
    // A tab only a newer version has is no reason to set the whole document aside with every
    // server in it: the first tab is shown here, and the word is written back as it was read.
    // A value of another shape is damage, not a newer word, and refuses the document as before.
    if (in.value().toObject().value(QLatin1StringView("participantsTab")).isString())
        out.participantsTab = in.lenient<ParticipantsTab>(u"participantsTab").value_or(out.participantsTab);
    else
        out.participantsTab = in.get(u"participantsTab", out.participantsTab);
    out.keepAwake = in.get(u"keepAwake", out.keepAwake);
    out.animateIcon = in.get(u"animateIcon", out.animateIcon);
    out.debugLogging = in.get(u"debugLogging", out.debugLogging);
    out.exploring = in.get(u"exploring", QMap<QString, ExploreSettings> {});
}

QJsonValue toJson(const Settings& value)
{
    JsonObjectOut o;
    o.put(u"mainLanguage", value.mainLanguage);
    o.put(u"concurrentLocal", value.concurrentLocal);
    o.put(u"concurrentCloud", value.concurrentCloud);
    o.put(u"providers", value.providers);
    o.putIf(u"behaviorsDefault", value.behaviorsDefault);
    o.putIf(u"refiningDefault", value.refiningDefault);
    o.put(u"behaviorsThinking", value.behaviorsThinking);
    o.put(u"refiningThinking", value.refiningThinking);
    o.putIf(u"updateApplyAttempted", value.updateApplyAttempted);
    o.putIf(u"updateApplyFailed", value.updateApplyFailed);
    o.put(u"participantsOpen", value.participantsOpen);
    // While the first tab stands in for a newer version's tab, the kept word is what goes back.
    const bool newerTabKept = value.kept.members.contains(QLatin1StringView("participantsTab"))
        && value.participantsTab == ParticipantsTab::participants;
    if (!newerTabKept)
        o.put(u"participantsTab", value.participantsTab);
    o.put(u"keepAwake", value.keepAwake);
    o.put(u"animateIcon", value.animateIcon);
    o.put(u"debugLogging", value.debugLogging);
    o.put(u"exploring", value.exploring);
    return o;
}

namespace Languages {

const QStringList& all()
{
    static const QStringList languages = [] {
        QStringList names { QStringLiteral("English") };
        for (const L10n::Language& language : L10n::pack().languages) {
            if (!language.source.value_or(false))
                names.append(language.name);
        }
        return names;
    }();
    return languages;
}

QStringList offered(const QString& keeping)
{
    QStringList names = all();
    if (!names.contains(keeping))
        names.append(keeping);
    return names;
}

} // namespace Languages

} // namespace tovanel

/*
 * Works out what is known about model providers and their models, and carries that to and from
 * JSON. Each readJson reads the field names that the toJson for the same type writes, so a renamed
 * field has to change in both. A Provider holds its ModelEntry list, and converting one converts
 * the list with it. Comparing names and building the turn key both go through Address::url, with
 * the provider's api as well as its address.
 */
#include "compute/provider.h"

#include "base/uuid_text.h"
#include "compute/address.h"

namespace tovanel {

QString ReadsImages::word() const
{
    return enumName(*this);
}

std::optional<ReadsImages> ReadsImages::fromWord(QStringView word)
{
    return enumFromName<ReadsImages>(word);
}

// The first source with an answer wins: the mark, then what was found, then the test. A mark
// counts by being present, so one set to unknown still hides a found or tested answer.
ReadsImages ModelEntry::verdict() const
{
    if (marked)
        return *marked;
    if (found != ReadsImages::unknown)
        return found;
    if (tested)
        return *tested;
    return ReadsImages::unknown;
}

QString ModelRef::key() const
{
    // The model's own id may hold slashes, as in "qwen/qwen3.6-35b-a3b", so only the first slash
    // separates the two parts.
    return uuidText(provider) + u'/' + model;
}

size_t qHash(const ModelRef& ref, size_t seed) noexcept
{
    return qHashMulti(seed, ref.provider, ref.model);
}

Provider Provider::local()
{
    // The numeric loopback address rather than "localhost": a local server that listens on IPv4
    // only is then reached without first trying the IPv6 loopback.
    Provider p;
    p.id = localID;
    p.name = QStringLiteral("127.0.0.1:1234");
    p.address = QStringLiteral("http://127.0.0.1:1234");
    p.api = ProviderAPI::openai;
    p.apiChosen = true;
    p.isOn = true;
    ModelEntry entry;
    entry.id = QStringLiteral("qwen/qwen3.6-35b-a3b");
    entry.enabled = true;
    p.models = { entry };
    return p;
}

bool Provider::nameIsAddress() const
{
    const auto bare = [](QString text) {
        text = text.trimmed().toLower();
        const qsizetype scheme = text.indexOf(QStringLiteral("://"));
        if (scheme >= 0)
            text = text.mid(scheme + 3);
        while (text.endsWith(u'/'))
            text.chop(1);
        return text;
    };
    const QString named = bare(name);
    if (named.isEmpty())
        return false;
    if (named == bare(address))
        return true;
    // The authority leaves out the path, so a name of just host and port can still match an
    // address that has a path.
    const std::optional<QUrl> url = Address::url(address, api);
    return url && named == url->authority().toLower();
}

std::optional<ModelEntry> Provider::model(const QString& modelID) const
{
    for (const ModelEntry& entry : models) {
        if (entry.id == modelID)
            return entry;
    }
    return std::nullopt;
}

// Addresses that differ only in path share a key, as do those with the default port written out or
// left off: https on port 443 gives "host:443" either way. An address that yields no URL is its
// own key.
QString Provider::turnKey() const
{
    const std::optional<QUrl> url = Address::url(address, api);
    if (!url)
        return address;
    // QUrl gives -1 when the address names no port.
    int port = url->port();
    if (port < 0)
        port = url->scheme() == QLatin1StringView("https") ? 443 : 80;
    return url->host() + u':' + QString::number(port);
}

void readJson(const JsonIn& in, ModelEntry& out)
{
    out.id = in.required<QString>(u"id");
    out.enabled = in.get<bool>(u"enabled", false);
    out.found = in.get<ReadsImages>(u"found", ReadsImages::unknown);
    out.tested = in.maybe<ReadsImages>(u"tested");
    // Stays empty when absent rather than becoming unknown, since verdict() treats those two
    // differently.
    out.marked = in.maybe<ReadsImages>(u"marked");
    out.notListed = in.get<bool>(u"notListed", false);
    out.onOff = in.get<bool>(u"onOff", false);
}

QJsonValue toJson(const ModelEntry& entry)
{
    JsonObjectOut o;
    o.put(u"id", entry.id);
    o.put(u"enabled", entry.enabled);
    o.put(u"found", entry.found);
    o.putIf(u"tested", entry.tested);
    o.putIf(u"marked", entry.marked);
    o.put(u"notListed", entry.notListed);
    o.put(u"onOff", entry.onOff);
    return o;
}

void readJson(const JsonIn& in, ModelRef& out)
{
    out.provider = in.required<QUuid>(u"provider");
    out.model = in.required<QString>(u"model");
}

QJsonValue toJson(const ModelRef& ref)
{
    JsonObjectOut o;
    o.put(u"provider", ref.provider);
    o.put(u"model", ref.model);
    return o;
}

void readJson(const JsonIn& in, Provider& out)
{
    out.id = in.required<QUuid>(u"id");
    out.name = in.required<QString>(u"name");
    out.address = in.required<QString>(u"address");
    out.api = in.get<ProviderAPI>(u"api", ProviderAPI::openai);
    out.apiChosen = in.get<bool>(u"apiChosen", true);
    out.key = in.maybe<QString>(u"key");
    // A provider without this field is on, while a model without "enabled" is off.
    out.isOn = in.get<bool>(u"isOn", true);
    out.models = in.get<QList<ModelEntry>>(u"models", {});
    out.lastScan = in.maybe<QDateTime>(u"lastScan");
}

QJsonValue toJson(const Provider& provider)
{
    JsonObjectOut o;
    o.put(u"id", provider.id);
    o.put(u"name", provider.name);
    o.put(u"address", provider.address);
    o.put(u"api", provider.api);
    o.put(u"apiChosen", provider.apiChosen);
    o.putIf(u"key", provider.key);
    o.put(u"isOn", provider.isOn);
    o.put(u"models", provider.models);
    o.putIf(u"lastScan", provider.lastScan);
    return o;
}

} // namespace tovanel

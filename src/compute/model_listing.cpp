/*
 * Turns the JSON that model servers answer into lists of ListedModel and works out, where the
 * answer tells, whether a model reads images. The listing readers check the outer shape first
 * through objects(), which takes an array whole or not at all; after that an entry without a
 * string id is skipped and the others stay. Readers that return an optional keep a wrong shape
 * (nullopt) apart from a right shape with no models (an empty list). The functions share no state
 * and need no order of calls; distinct() works on lists that were already read.
 */
#include "compute/model_listing.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

namespace tovanel {

namespace {

// The value when it is an array every item of which is an object.
std::optional<QJsonArray> objects(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& item : array) {
        if (!item.isObject())
            return std::nullopt;
    }
    // An empty array passes the loop and comes back as an empty array, not as nullopt.
    return array;
}

// The value when it is an array every item of which is a string.
std::optional<QStringList> strings(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        // One item of another type rejects the whole list: ["text", 3] gives nullopt, not
        // ["text"]. An empty array gives an empty list, which counts as readable.
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

// Expects items that objects() has checked, so toObject() below loses nothing.
QList<ListedModel> fromExtendedListing(const QJsonArray& items)
{
    QList<ListedModel> found;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (!item.value(QLatin1String("id")).isString())
            continue;
        // A type that is missing, not a string or not one of the names compared here matches none
        // of them: the model stays in the list with images unknown.
        const QJsonValue type = item.value(QLatin1String("type"));
        if (type == QLatin1String("embeddings"))
            continue;
        ListedModel model { item.value(QLatin1String("id")).toString() };
        if (type == QLatin1String("vlm"))
            model.images = ReadsImages::yes;
        else if (type == QLatin1String("llm"))
            model.images = ReadsImages::no;
        found.append(model);
    }
    return found;
}

// Readable input modalities decide alone, and capabilities are looked at only without them:
// modalities ["text"] give no even beside capabilities ["vision"], and an empty modality list
// gives no as well.
QList<ListedModel> fromPlainListing(const QJsonArray& items)
{
    QList<ListedModel> found;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (!item.value(QLatin1String("id")).isString())
            continue;
        ListedModel model { item.value(QLatin1String("id")).toString() };
        const QJsonValue architecture = item.value(QLatin1String("architecture"));
        const auto modalities = architecture.isObject()
            ? strings(architecture.toObject().value(QLatin1String("input_modalities")))
            : std::nullopt;
        if (modalities) {
            model.images = modalities->contains(QLatin1String("image")) ? ReadsImages::yes : ReadsImages::no;
        } else if (const auto capabilities = strings(item.value(QLatin1String("capabilities")));
                   capabilities && capabilities->contains(QLatin1String("vision"))) {
            // Capabilities can only add a yes here. A list without "vision" leaves the model
            // unknown, whereas details() reads the same absence as no.
            model.images = ReadsImages::yes;
        }
        found.append(model);
    }
    return found;
}

// Walks capabilities, image_input, supported and gives unknown as soon as a step is missing or of
// another type. Only a real boolean counts, so the string "true" is unknown too.
ReadsImages anthropicImages(const QJsonObject& item)
{
    const QJsonValue capabilities = item.value(QLatin1String("capabilities"));
    if (!capabilities.isObject())
        return ReadsImages::unknown;
    const QJsonValue input = capabilities.toObject().value(QLatin1String("image_input"));
    if (!input.isObject())
        return ReadsImages::unknown;
    const QJsonValue supported = input.toObject().value(QLatin1String("supported"));
    if (!supported.isBool())
        return ReadsImages::unknown;
    return supported.toBool() ? ReadsImages::yes : ReadsImages::no;
}

} // namespace

namespace ModelListing {

// {"data": []} gives an empty list; {"data": {}} or an object without "data" gives nullopt.
std::optional<QList<ListedModel>> extended(const QJsonValue& answer)
{
    if (!answer.isObject())
        return std::nullopt;
    const auto items = objects(answer.toObject().value(QLatin1String("data")));
    if (!items)
        return std::nullopt;
    return fromExtendedListing(*items);
}

// An answer of the wrong shape and one that lists nothing both give an empty list, so the result
// alone does not tell them apart.
QList<ListedModel> plain(const QJsonValue& answer)
{
    if (!answer.isObject())
        return {};
    const auto items = objects(answer.toObject().value(QLatin1String("data")));
    return items ? fromPlainListing(*items) : QList<ListedModel> {};
}

QSet<QString> onOff(const QJsonValue& answer)
{
    std::optional<QJsonArray> items;
    if (answer.isObject()) {
        const QJsonObject object = answer.toObject();
        // Presence picks the key, not whether its value can be read: with an unusable "data", a
        // good "models" beside it is not tried and the result is empty.
        if (object.contains(QLatin1String("data")))
            items = objects(object.value(QLatin1String("data")));
        else if (object.contains(QLatin1String("models")))
            items = objects(object.value(QLatin1String("models")));
    } else {
        items = objects(answer);
    }
    QSet<QString> ids;
    if (!items)
        return ids;
    for (const QJsonValue& value : *items) {
        const QJsonObject item = value.toObject();
        QJsonValue id;
        // The first of these names that is present settles the id, even when its value is not a
        // string: {"id": 7, "key": "a"} is skipped rather than listed as "a".
        for (const char* name : { "id", "key", "model_key" }) {
            if (item.contains(QLatin1String(name))) {
                id = item.value(QLatin1String(name));
                break;
            }
        }
        if (!id.isString())
            continue;
        const QJsonValue capabilities = item.value(QLatin1String("capabilities"));
        if (!capabilities.isObject())
            continue;
        const QJsonValue reasoning = capabilities.toObject().value(QLatin1String("reasoning"));
        if (!reasoning.isObject())
            continue;
        const auto options = strings(reasoning.toObject().value(QLatin1String("allowed_options")));
        if (!options)
            continue;
        QSet<QString> lowered;
        for (const QString& option : *options)
            lowered.insert(option.toLower());
        // Comparing sets ignores order, case and repeats: ["Off", "on", "ON"] matches, while
        // ["on"] and ["off", "low", "on"] do not.
        if (lowered == QSet<QString> { QStringLiteral("on"), QStringLiteral("off") })
            ids.insert(id.toString());
    }
    return ids;
}

QList<ListedModel> distinct(const QList<ListedModel>& found)
{
    QList<ListedModel> list;
    // Maps an id to its index in the list. An index stays right while the list grows, where a
    // pointer to an element could dangle after an append.
    QHash<QString, qsizetype> at;
    for (const ListedModel& model : found) {
        const auto it = at.constFind(model.id);
        if (it == at.cend()) {
            at.insert(model.id, list.size());
            list.append(model);
            continue;
        }
        ListedModel& first = list[*it];
        // A known yes or no is kept against later mentions, and onOff can only turn true. So a
        // (unknown, false), b, a (yes, true) becomes a (yes, true), b.
        if (first.images == ReadsImages::unknown)
            first.images = model.images;
        first.onOff = first.onOff || model.onOff;
    }
    return list;
}

std::optional<ReadsImages> details(const QJsonValue& answer)
{
    if (!answer.isObject())
        return std::nullopt;
    const auto capabilities = strings(answer.toObject().value(QLatin1String("capabilities")));
    if (!capabilities)
        return std::nullopt;
    // An empty capability list is still a list, so it gives no; nullopt is left for answers
    // without a readable one.
    return capabilities->contains(QLatin1String("vision")) ? ReadsImages::yes : ReadsImages::no;
}

std::optional<Page> anthropicPage(const QJsonValue& answer)
{
    // An answer that is not an object becomes an empty object here, finds no "data" and so ends in
    // the nullopt below.
    const QJsonObject object = answer.toObject();
    const auto items = objects(object.value(QLatin1String("data")));
    if (!items)
        return std::nullopt;
    Page page;
    for (const QJsonValue& value : *items) {
        const QJsonObject item = value.toObject();
        if (!item.value(QLatin1String("id")).isString())
            continue;
        page.models.append({ item.value(QLatin1String("id")).toString(), anthropicImages(item), false });
    }
    // Only the boolean true asks for another page; a missing has_more or one of another type ends
    // the listing.
    if (object.value(QLatin1String("has_more")) != QJsonValue(true))
        return page;
    // Without a string last_id, the id of the last raw item stands in. It is taken from items and
    // not from page.models, because entries skipped above are absent there.
    const QJsonValue last = object.value(QLatin1String("last_id"));
    if (last.isString())
        page.next = last.toString();
    else if (!items->isEmpty() && items->last().toObject().value(QLatin1String("id")).isString())
        page.next = items->last().toObject().value(QLatin1String("id")).toString();
    return page;
}

std::optional<QList<ListedModel>> anthropicFallback(const QJsonValue& answer)
{
    if (!answer.isObject())
        return std::nullopt;
    const auto items = objects(answer.toObject().value(QLatin1String("data")));
    if (!items)
        return std::nullopt;
    QList<ListedModel> listed;
    for (const QJsonValue& value : *items) {
        const QJsonValue id = value.toObject().value(QLatin1String("id"));
        if (!id.isString())
            continue;
        // Lowering serves the match only; the id is listed as the server spelled it. "Claude-x"
        // matches by its name and "eu.anthropic.x" by the prefix with its dot, while "anthropic-x"
        // matches neither.
        const QString lowered = id.toString().toLower();
        if (lowered.contains(QLatin1String("anthropic.")) || lowered.contains(QLatin1String("claude")))
            listed.append({ id.toString(), ReadsImages::unknown, false });
    }
    return listed;
}

} // namespace ModelListing

} // namespace tovanel

#pragma once

#include "compute/provider.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class QJsonValue;

namespace tovanel {

// One model as a server's listing reports it.
struct ListedModel {
    QString id;
    ReadsImages images = ReadsImages::unknown;
    // Its thinking can only be switched off or on.
    bool onOff = false;

    bool operator==(const ListedModel&) const = default;
};

// The readers of what servers answer when asked which models they offer. A server's answer is
// outside input: what cannot be read is left out, nothing here fails.
namespace ModelListing {

// A local server's extended listing ("api/v0/models"); none unless it is an object whose "data"
// is an array of objects. Embedding models are left out.
std::optional<QList<ListedModel>> extended(const QJsonValue& answer);

// The OpenAI-style listing ("models"): the models of its "data" when that is an array of
// objects, else none of them.
QList<ListedModel> plain(const QJsonValue& answer);

// The ids that a local server's model listing marks as having thinking that is only switched.
QSet<QString> onOff(const QJsonValue& answer);

// Whether a local server's details of one model ("api/show") say it reads pictures; none when
// they hold no list of capabilities.
std::optional<ReadsImages> details(const QJsonValue& answer);

// One page of Anthropic's listing.
struct Page {
    QList<ListedModel> models;
    // The id to ask the next page after; none when the server says there is no more.
    std::optional<QString> next;
};
// None when the page holds no array of objects under "data".
std::optional<Page> anthropicPage(const QJsonValue& answer);

// The Claude models of an OpenAI-style listing at the root of an Anthropic address; none when it
// holds no array of objects under "data".
std::optional<QList<ListedModel>> anthropicFallback(const QJsonValue& answer);

// The found models with each id once, at its first place; a later mention adds what the first
// did not know.
QList<ListedModel> distinct(const QList<ListedModel>& found);

} // namespace ModelListing

} // namespace tovanel

// libFuzzer target for what servers answer when asked which models they offer: every listing
// shape the scanner reads, given the same body.
#include "base/json.h"
#include "compute/model_listing.h"

#include <QJsonValue>

#include <cstddef>
#include <cstdint>

using namespace tovanel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const Result<QJsonValue, JsonFailure> parsed = parseJsonBytes(body);
    if (!parsed.ok())
        return 0;
    const QJsonValue& answer = parsed.value();
    QList<ListedModel> all;
    if (const auto models = ModelListing::extended(answer))
        all.append(*models);
    all.append(ModelListing::plain(answer));
    ModelListing::onOff(answer);
    ModelListing::details(answer);
    if (const auto page = ModelListing::anthropicPage(answer))
        all.append(page->models);
    if (const auto models = ModelListing::anthropicFallback(answer))
        all.append(*models);
    ModelListing::distinct(all);
    return 0;
}

// libFuzzer target for the stored documents read at start: whatever a file holds, reading it may
// refuse but never crash or hang, and what it reads survives a write: written and read again, it
// is the same value and the same bytes, what a newer version wrote included.
#include "base/json.h"
#include "exploring/records.h"
#include "model/project.h"
#include "model/settings.h"
#include "text/l10n.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>

using namespace tovanel;

namespace tovanel::L10n {

// No language packs here: the languages offered are English alone.
const Pack& pack()
{
    static const Pack none;
    return none;
}

} // namespace tovanel::L10n

namespace {

// The document "records" as Records keeps it.
using RecordsDocument = QMap<QString, QList<RecordFile>>;
static_assert(
    std::is_same_v<std::remove_cvref_t<decltype(std::declval<const Records&>().byLevel())>, RecordsDocument>);

template <typename T> void roundTrip(const QByteArray& bytes)
{
    const Result<T, JsonFailure> read = decodeJsonBytes<T>(bytes);
    if (!read)
        return;
    const QByteArray written = encodeJson(read.value());
    const Result<T, JsonFailure> again = decodeJsonBytes<T>(written);
    if (!again || !(again.value() == read.value()) || encodeJson(again.value()) != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    roundTrip<Settings>(bytes);
    roundTrip<QList<Project>>(bytes);
    roundTrip<RecordsDocument>(bytes);
    return 0;
}

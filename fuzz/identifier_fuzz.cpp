// libFuzzer target for the find-objects answer: the objects a model found in a snapshot, each with
// a box, a point and a rule, and the flags beside them. Every object kept must have a trimmed name and a
// box of positive size inside the picture, whatever the model wrote; the box reader is also fed
// raw numbers, since a box from the answer may hold any finite value.
#include "identification/identifier.h"
#include "text/white_space.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace tovanel;

namespace {

void checkBox(const QRectF& box)
{
    if (!(box.left() >= 0 && box.top() >= 0 && box.right() <= 1000 && box.bottom() <= 1000 && box.width() > 0
            && box.height() > 0))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<IdentifierAnswer> read = Identifier::parseWithFlags(answer)) {
        // However many objects an answer holds, no more than the cap are read.
        if (read->found.size() > Identifier::mostObjects || read->leftOut < 0)
            __builtin_trap();
        for (const Found& found : read->found) {
            // Line breaks are kept at the ends of a name: only other white space is trimmed.
            if (found.name.isEmpty() || found.name != trimmedSpaces(found.name) || found.rule < 0)
                __builtin_trap();
            checkBox(found.box);
            const QPointF aim = found.aim();
            if (!std::isfinite(aim.x()) || !std::isfinite(aim.y()))
                __builtin_trap();
        }
    }

    if (size >= 4 * sizeof(double)) {
        QList<double> numbers(4);
        std::memcpy(numbers.data(), data, 4 * sizeof(double));
        if (const std::optional<QRectF> box = Identifier::box(numbers))
            checkBox(*box);
    }
    return 0;
}

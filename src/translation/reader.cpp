#include "translation/reader.h"

namespace tovanel::Reader {

QList<ChatTurn> turns(const QString&, const QList<Line>&, const QString&, const QByteArray& png,
    const QStringList&, const QList<FlagSpec>&)
{
    return { ChatTurn { ChatTurn::Role::system, {}, {} }, ChatTurn { ChatTurn::Role::user, {}, { png } } };
}

std::optional<ReaderAnswer> parseWithFlags(const QString&) { return std::nullopt; }

} // namespace tovanel::Reader

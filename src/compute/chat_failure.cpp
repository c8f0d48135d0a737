#include "compute/chat_failure.h"

#include "compute/provider.h"
#include "text/l10n.h"

namespace tovanel {

namespace {

L10n::Values reason(const QString& text)
{
    return { { QStringLiteral("reason"), text } };
}

} // namespace

ChatFailure::ChatFailure(Kind kind, int status, const QString& text, NetworkFault fault)
    : kind_(kind)
    , status_(status)
    , text_(text)
    , fault_(fault)
{
}

QString ChatFailure::text() const
{
    return fault_ == NetworkFault::none ? text_ : networkFaultText(fault_);
}

ChatFailure ChatFailure::unreachable(const QString& reason)
{
    return { Kind::unreachable, 0, reason };
}

ChatFailure ChatFailure::unreachable(NetworkFault fault)
{
    return { Kind::unreachable, 0, {}, fault };
}

ChatFailure ChatFailure::refused(int status, const QString& message)
{
    return { Kind::refused, status, message };
}

ChatFailure ChatFailure::refused(int status, NetworkFault fault)
{
    return { Kind::refused, status, {}, fault };
}

ChatFailure ChatFailure::refusal(const QString& reason)
{
    return { Kind::refusal, 0, reason };
}

ChatFailure ChatFailure::empty(const QString& reason)
{
    return { Kind::empty, 0, reason };
}

ChatFailure ChatFailure::empty(NetworkFault fault)
{
    return { Kind::empty, 0, {}, fault };
}

ChatFailure ChatFailure::malformed(const QString& message)
{
    return { Kind::malformed, 0, message };
}

ChatFailure ChatFailure::timedOut()
{
    return { Kind::timedOut, 0, {} };
}

ChatFailure ChatFailure::cancelled()
{
    return { Kind::cancelled, 0, {} };
}

QString ChatFailure::summary() const
{
    switch (kind_) {
    case Kind::unreachable:
        return L10n::text(QStringLiteral("unreachable"));
    case Kind::refused:
        return L10n::text(QStringLiteral("refused"));
    case Kind::refusal:
        return L10n::text(QStringLiteral("declined"));
    case Kind::empty:
        return L10n::text(QStringLiteral("empty"));
    case Kind::malformed:
        return L10n::text(QStringLiteral("not sent"));
    case Kind::timedOut:
        return L10n::text(QStringLiteral("timed out"));
    case Kind::cancelled:
        return L10n::text(QStringLiteral("let go"));
    }
    return {};
}

QString ChatFailure::detail() const
{
    switch (kind_) {
    case Kind::unreachable:
        return L10n::text(QStringLiteral("Can't be reached: {reason}"), reason(text()));
    case Kind::refused:
        // The status and the server's own words, in no language of ours: not a catalogue text.
        if (text().isEmpty())
            return QStringLiteral("HTTP ") + QString::number(status_);
        return QStringLiteral("HTTP ") + QString::number(status_) + QStringLiteral(": ") + text();
    case Kind::refusal:
        return L10n::text(QStringLiteral("The model declined: {reason}"), reason(text_));
    case Kind::empty:
        return L10n::text(QStringLiteral("An empty answer ({reason})"), reason(text()));
    case Kind::malformed:
        return text_;
    case Kind::timedOut:
        return L10n::text(QStringLiteral("No answer before the time limit"));
    case Kind::cancelled:
        return L10n::text(QStringLiteral("Let go before it answered"));
    }
    return {};
}

QString ChatFailure::note(const Provider* provider) const
{
    // A refusal or an answer that could not be read did come from the server: only the other failures
    // are the server's not answering.
    const bool server = kind_ != Kind::empty && kind_ != Kind::refusal;
    if (provider && server && provider->nameIsAddress())
        return L10n::text(QStringLiteral("{server} did not answer: {reason}"),
            { { QStringLiteral("server"), provider->name }, { QStringLiteral("reason"), detail() } });
    if (provider && server)
        return L10n::text(QStringLiteral("{server} at {address} did not answer: {reason}"),
            { { QStringLiteral("server"), provider->name }, { QStringLiteral("address"), provider->address },
                { QStringLiteral("reason"), detail() } });
    return L10n::text(QStringLiteral("The model did not answer: {reason}"), reason(detail()));
}

} // namespace tovanel

/*
 * Builds the failures of a model request and words them for the user at three lengths: summary(),
 * detail() and note(). Each factory fixes the kind and stores either a text or a NetworkFault, and
 * the wording methods switch on that kind. note() builds on detail(), so a change to a detail line
 * also shows in the conversation. wrongForm() is the shared test by which note() and remedy() set
 * apart a server that answered in an unusable form.
 */
#include "compute/chat_failure.h"

#include "compute/provider.h"
#include "text/l10n.h"

namespace tovanel {

namespace {

// The key must match the {reason} placeholder in the texts it is passed with.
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

// A fault is worded on each call and not when the failure is made, so the stored value and
// comparisons by == don't depend on the interface language.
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

// The text stays empty here, since text() ignores it once a fault is set.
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

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a Kind is added; the return after it only covers a value outside the enum.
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
        // refused(429, "slow down") reads "HTTP 429: slow down"; with an empty message it is just
        // "HTTP 429".
        return QStringLiteral("HTTP ") + QString::number(status_) + QStringLiteral(": ") + text();
    case Kind::refusal:
        // The stored text is enough here and for malformed: their factories take no fault.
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

bool ChatFailure::wrongForm() const
{
    // Both conditions count: a refused failure with the fault notJson is not a wrong form, nor is
    // an empty one whose payload is a text or the fault lineTooLong.
    return kind_ == Kind::empty && (fault_ == NetworkFault::notJson || fault_ == NetworkFault::notInShape);
}

ChatFailure::Remedy ChatFailure::remedy() const
{
    // Must come before the last return, which would otherwise send a wrong form to the settings
    // like any other empty answer.
    if (wrongForm())
        return Remedy::retry;
    if (kind_ == Kind::refusal)
        return Remedy::none;
    return Remedy::settings;
}

QString ChatFailure::note(const Provider* provider) const
{
    // Comes first because the model's own refusal is no fault of the server, so neither name nor
    // address is added.
    if (kind_ == Kind::refusal)
        return detail();
    // When the name is itself the address, the shorter sentences are used so that it isn't shown
    // twice.
    const bool named = provider && !provider->nameIsAddress();
    // Stays empty without a provider; the sentences that use it are reached only when there is
    // one.
    const L10n::Values where = provider ? L10n::Values { { QStringLiteral("server"), provider->name },
        { QStringLiteral("address"), provider->address }, { QStringLiteral("reason"), detail() } }
                                        : L10n::Values {};
    if (wrongForm()) {
        if (named)
            return L10n::text(
                QStringLiteral("{server} at {address} answered, but not in the form asked."), where);
        if (provider)
            return L10n::text(QStringLiteral("{server} answered, but not in the form asked."), where);
        return L10n::text(QStringLiteral("The model answered, but not in the form asked."));
    }
    // An empty answer did come from the server: only the other failures are its not answering.
    if (provider && kind_ == Kind::refused) {
        if (named)
            return L10n::text(QStringLiteral("{server} at {address} refused the request: {reason}"), where);
        return L10n::text(QStringLiteral("{server} refused the request: {reason}"), where);
    }
    // Refused has already returned, so this covers unreachable, malformed, timedOut and cancelled.
    // A timeout reads as the server's name, "did not answer:" and then the line from detail().
    if (provider && kind_ != Kind::empty) {
        if (named)
            return L10n::text(QStringLiteral("{server} at {address} did not answer: {reason}"), where);
        return L10n::text(QStringLiteral("{server} did not answer: {reason}"), where);
    }
    // Reached by an empty answer that is not a wrong form, even with a provider, and by the other
    // remaining kinds when no provider is known.
    return L10n::text(QStringLiteral("The model did not answer: {reason}"), reason(detail()));
}

} // namespace tovanel

#include "training/training.h"

#include "compute/chat_turn.h"
#include "text/l10n.h"
#include "text/white_space.h"
#include "training/conversation_answer.h"
#include "training/prompts.h"
#include "training/training_services.h"

#include <QCoroTask>

#include <algorithm>

namespace tovanel {

namespace {

// A suggestion is short and its model may think little: it must not keep the user waiting.
constexpr double suggestionSeconds = 60;
constexpr double repeatThreshold = 0.6;

bool isQuote(QChar c)
{
    return c == u'"' || c == QChar(0x201C) || c == QChar(0x201D);
}

// The model's sentence without the white space and quotation marks it may come wrapped in.
QString sentence(const QString& answer)
{
    QString text = answer.trimmed();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isQuote(text[begin]))
        ++begin;
    while (end > begin && isQuote(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool spansLines(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isLineBreak(c.unicode()); });
}

} // namespace

void Training::suggest()
{
    if (suggesting_)
        suggesting_->cancel();
    const std::optional<ModelRef> model = ref();
    if (!model || !input_.get().isEmpty())
        return;

    std::optional<QByteArray> image;
    const QList<TrainTurn>& turns = turns_.get();
    for (qsizetype i = turns.size() - 1; i >= 0 && !image; --i)
        image = turns[i].image;
    const QList<ChatTurn> asking {
        { ChatTurn::Role::system, Prompts::suggestionSystem(instructions_.get(), said_, mainLanguage()), {} },
        { ChatTurn::Role::user, QStringLiteral("What should I tell it next?"),
            image ? QList<QByteArray> { *image } : QList<QByteArray>() }
    };
    const Thinking lightest = Thinking(Thinking::none).fitted(offeredThinking());
    const CancelToken cancel = startSuggesting();
    Waits::Held held = wait(L10n::text(QStringLiteral("Thinking of a suggestion…")), cancel, {});
    suggesting(QPointer<Training>(this), *model, lightest, asking, said_, cancel, std::move(held));
}

Detached Training::suggesting(QPointer<Training> self, ModelRef model, Thinking thinking,
    QList<ChatTurn> turns, QStringList said, CancelToken cancel, [[maybe_unused]] Waits::Held held)
{
    if (!self || cancel.isCancelled())
        co_return;
    const Result<QString, ChatFailure> result
        = co_await self->request(self->asker(L10n::text(QStringLiteral("training"))), model, thinking,
            std::move(turns), suggestionSeconds, cancel);
    // A suggestion fails without a word: it is an offer, never part of the conversation.
    if (!self || cancel.isCancelled() || !result)
        co_return;
    const QString text = sentence(result.value());
    if (text.isEmpty() || spansLines(text) || Repeats::isRepeat(text, said, repeatThreshold))
        co_return;
    // The user has begun to type, or is waiting for an answer to what they sent meanwhile.
    if (!self->input().isEmpty() || self->busy())
        co_return;
    self->setSuggestion(text);
}

} // namespace tovanel

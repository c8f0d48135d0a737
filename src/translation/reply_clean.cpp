#include "translation/reply.h"

#include "flags/flag_prompts.h"
#include "text/graphemes.h"
#include "text/white_space.h"

#include <array>
#include <utility>

// The cleaning of a model's translation apart from the rest of the reply: it reads outside text
// and is fuzzed on its own.

namespace tovanel::Replies {

namespace {

bool startsWithFence(const QString& text)
{
    return text.startsWith(QStringLiteral("```"));
}

} // namespace

QString clean(const QString& answer, const QString& input)
{
    QString text = answer.trimmed();
    // The request quotes the input in a fence, and a model may echo it; the input's own fence stays.
    if (startsWithFence(text) && !startsWithFence(input.trimmed()))
        text = FlagPrompts::unfenced(text).trimmed();

    for (const QString& prefix : { QStringLiteral("Translation:"), QStringLiteral("translation:") }) {
        if (text.startsWith(prefix))
            text = trimmedSpaces(QStringView(text).sliced(prefix.size()));
    }

    static const std::array<std::pair<QString, QString>, 5> quotes = {
        std::pair { QStringLiteral("\""), QStringLiteral("\"") },
        std::pair { QStringLiteral("\u201C"), QStringLiteral("\u201D") },
        std::pair { QStringLiteral("\u00AB"), QStringLiteral("\u00BB") },
        std::pair { QStringLiteral("\u300C"), QStringLiteral("\u300D") },
        std::pair { QStringLiteral("'"), QStringLiteral("'") },
    };
    const QList<QStringView> characters = splitGraphemes(text);
    if (characters.size() >= 2) {
        for (const auto& [opening, closing] : quotes) {
            if (characters.first() != opening || characters.last() != closing)
                continue;
            const QList<QStringView> inputCharacters = splitGraphemes(input);
            const bool inputQuoted = !inputCharacters.isEmpty() && inputCharacters.first() == opening
                && inputCharacters.last() == closing;
            if (!inputQuoted) {
                const qsizetype from = characters.first().size();
                const qsizetype length = text.size() - from - characters.last().size();
                text = trimmedSpaces(QStringView(text).sliced(from, length));
            }
            break;
        }
    }

    if (input.contains(u'\n'))
        return text;
    QStringList pieces;
    QString piece;
    const QList<QStringView> all = splitGraphemes(text);
    for (const QStringView character : all) {
        // A CR LF pair is one character here, so it breaks the line once.
        if (character.size() >= 1 && isLineBreak(character.front().unicode())) {
            pieces.append(trimmedSpaces(piece));
            piece.clear();
        } else {
            piece += character;
        }
    }
    pieces.append(trimmedSpaces(piece));
    pieces.removeAll(QString());
    return pieces.join(u' ');
}

} // namespace tovanel::Replies

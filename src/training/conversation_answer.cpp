#include "training/conversation_answer.h"

#include "base/json.h"
#include "text/graphemes.h"
#include "text/white_space.h"
#include "translation/lines.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

namespace tovanel {

namespace {

std::optional<bool> boolean(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    // Some models write the flags as 1 and 0.
    if (value.isDouble()) {
        if (value.toDouble() == 1)
            return true;
        if (value.toDouble() == 0)
            return false;
    }
    return std::nullopt;
}

bool flag(const QJsonObject& object, const QString& key)
{
    return boolean(object.value(key)).value_or(false);
}

QString text(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// A question that only says there is none.
bool saysNone(const QString& question)
{
    static const QRegularExpression none(QStringLiteral("^\\W*(none|n/?a|nothing)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return none.match(question).hasMatch();
}

const QSet<QString>& stopWords()
{
    static const QSet<QString> stop = [] {
        QSet<QString> words;
        for (const char* word :
            { "the", "and", "are", "is", "was", "were", "that", "this", "with", "for", "from", "you", "your",
                "its", "it's", "they", "them", "what", "which", "when", "there", "these", "those", "has",
                "have", "will", "tell", "about", "into", "also", "then", "than", "but", "not" })
            words.insert(QString::fromUtf8(word));
        return words;
    }();
    return stop;
}

bool isWordCharacter(QStringView grapheme)
{
    if (grapheme.isEmpty())
        return false;
    const char32_t first = grapheme.toUcs4().value(0);
    return QChar::isLetterOrNumber(first);
}

} // namespace

std::optional<QString> ConversationAnswer::object(const QString& text)
{
    const qsizetype first = text.indexOf(u'{');
    const qsizetype last = text.lastIndexOf(u'}');
    if (first < 0 || last <= first)
        return std::nullopt;
    return text.sliced(first, last - first + 1);
}

std::optional<ConversationAnswer> ConversationAnswer::parse(const QString& text)
{
    const std::optional<CutJsonObject> cut = cutJsonObject(text);
    if (!cut)
        return std::nullopt;
    const QJsonObject& object = cut->object;

    ConversationAnswer answer;
    answer.reply = tovanel::text(object, QStringLiteral("reply"));
    answer.question = tovanel::text(object, QStringLiteral("question"));
    if (saysNone(answer.question))
        answer.question.clear();

    const QJsonValue instructions = object.value(QStringLiteral("instructions"));
    if (instructions.isString()) {
        answer.instructions = instructions.toString();
    } else if (instructions.isArray()) {
        QStringList lines;
        for (const QJsonValue& item : instructions.toArray())
            if (item.isString())
                lines.append(item.toString());
        answer.instructions = lines.join(u'\n');
    }

    if (answer.reply.isEmpty() && answer.question.isEmpty() && !answer.instructions)
        return std::nullopt;
    // After the test above: blank instructions still make an answer, one with nothing to show.
    if (answer.instructions && answer.instructions->trimmed().isEmpty())
        answer.instructions.reset();

    const QJsonValue user = object.value(QStringLiteral("user"));
    if (user.isString())
        answer.user = user.toString().toLower();
    answer.requests = flag(object, QStringLiteral("requests"));
    answer.finishing = flag(object, QStringLiteral("finishing"));
    answer.command = flag(object, QStringLiteral("command"));
    answer.loop = trimmedSpacesTabs(tovanel::text(object, QStringLiteral("loop")).toLower());
    return answer;
}

namespace Repeats {

QStringList words(const QString& text)
{
    QStringList stems;
    QList<QStringView> word;
    const QString lower = text.toLower();
    const auto flush = [&] {
        if (word.size() >= 3) {
            QString whole;
            for (QStringView g : word)
                whole += g;
            if (!stopWords().contains(whole)) {
                QString stem;
                for (qsizetype i = 0; i < qMin<qsizetype>(4, word.size()); ++i)
                    stem += word[i];
                stems.append(stem);
            }
        }
        word.clear();
    };
    for (QStringView grapheme : splitGraphemes(lower)) {
        if (isWordCharacter(grapheme))
            word.append(grapheme);
        else
            flush();
    }
    flush();
    return stems;
}

double overlap(const QString& a, const QString& b)
{
    const QStringList first = words(a);
    if (first.isEmpty())
        return 1;
    const QStringList second = words(b);
    const QSet<QString> held(second.cbegin(), second.cend());
    qsizetype found = 0;
    for (const QString& stem : first)
        if (held.contains(stem))
            ++found;
    return double(found) / double(first.size());
}

bool isRepeat(const QString& text, const QStringList& earlier, double threshold)
{
    for (const QString& before : earlier)
        if (overlap(text, before) >= threshold || Lines::similarAtLeast(text, before, 0.7))
            return true;
    return false;
}

} // namespace Repeats

} // namespace tovanel

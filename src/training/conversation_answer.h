#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tovanel {

// The training model's answer to one turn, read leniently from the JSON object the training's
// system prompt asks for. Pure functions of the text: no state, nothing else read.
struct ConversationAnswer {
    // "tells", "asks" or "thanks"; any other word the model gives, lower-cased.
    QString user = QStringLiteral("tells");
    bool requests = false;
    bool finishing = false;
    bool command = false;
    // "", "now", "instructions" or "ask"; any other word, lower-cased and trimmed.
    QString loop;
    QString reply;
    QString question;
    // The whole rewritten instructions, when the answer gives them.
    std::optional<QString> instructions;

    // From the first "{" to the last "}", both kept; none when there is no such span.
    static std::optional<QString> object(const QString& text);
    // None when the text holds no answer: no JSON object, or one with no reply, no question and no
    // instructions.
    static std::optional<ConversationAnswer> parse(const QString& text);

    bool operator==(const ConversationAnswer&) const = default;
};

// Whether a text says again what an earlier one said, by the word stems they share or by how
// alike they are.
namespace Repeats {

// Lower-cased words of at least three characters outside the stop list, each cut to four
// characters, in text order with repetitions.
QStringList words(const QString& text);
// How much of the first text's stems the second holds, 0 to 1; 1 when the first has none.
double overlap(const QString& a, const QString& b);
bool isRepeat(const QString& text, const QStringList& earlier, double threshold);

} // namespace Repeats

} // namespace tovanel

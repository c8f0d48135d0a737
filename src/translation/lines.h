#pragma once

#include "translation/translation_record.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tovanel {

namespace Likeness {
class Text;
}

// The language a message counts as, and the other languages its language field named.
struct LanguageChoice {
    QString language;
    QStringList others;

    bool operator==(const LanguageChoice&) const = default;
};

// Pure operations on a translation record.
//
// Language names are compared as names (Names::same: case, spacing and punctuation aside), so a
// model that answers "english" while the main language is "English" does not make a language of
// its own. Writers and group names compare exactly.
namespace Lines {

// The most lines each group keeps; lines without a group count as one group of their own.
constexpr int keptPerGroup = 40;
// How alike a read message and a kept line must be to be the same message.
constexpr double sameMessage = 0.75;

// What merging compares of each kept line, its normal form and likeness profile, made once for a
// line and kept between the merges into one record: a chat read again and again would otherwise
// pay for every kept line at every reading. A form is made anew when its line's text is no longer
// the one it was made from; forms of lines the record dropped go at the next merge.
//
// A message read again finds its own line by its exact form, yet still has to be compared with
// every line kept after it, and those comparisons come out the same at every reading while the
// two lines keep their texts: the answer is kept per pair of forms as well.
class KeptForms {
public:
    KeptForms();
    ~KeptForms();
    KeptForms(KeptForms&&) noexcept;
    KeptForms& operator=(KeptForms&&) noexcept;

    // A kept line's form, with a number that names that very form: a form made anew for a
    // changed text gets a new one, so nothing known of the old form is taken for the new.
    struct Form {
        const Likeness::Text* text = nullptr;
        quint64 serial = 0;
    };

    // The form of the line's original text.
    Form of(const Line& line);
    // Takes the form of a line just made from `scalars`, the normal form of its original text.
    Form remember(const Line& line, QList<char32_t> scalars);
    // Whether `newer` is alike enough to `older` to be the same message, worked out once for the
    // pair while both forms last.
    bool alike(const Form& newer, const Form& older);
    // Forgets every line but these.
    void keepOnly(const QList<Line>& lines);
    qsizetype size() const;
    // How many pairs' answers are kept. Exposed for tests.
    qsizetype pairsKept() const;

private:
    struct Known;
    struct State;
    std::unique_ptr<State> state_;
};

// Merges one answer's messages into `record`; gives the lines it added, as they stand after the
// merge. Of a group's messages, only the newest that the group keeps are merged: merging the same
// answer again changes nothing, however many messages it holds. `keptForms`, when given, holds the
// forms of this record's lines from earlier merges and keeps them for the next.
QList<Line> merge(const QList<ReadLine>& read, TranslationRecord& record, const QString& main,
    const QDateTime& now, KeptForms* keptForms = nullptr);

// The text without a leading time ("9:05", "[14:20]", "(2:15 pm)") and without the writer's
// name in front ("Anna:", "[Anna]", "<Anna>", "Anna :").
QString clean(const QString& text, const QString& name);

// "Mixed (English, Spanish)" with main English counts as Spanish with English among the
// others; an empty field counts as the main language.
LanguageChoice oneLanguage(const QString& text, const QString& main);

// How alike two texts are, from 0 to 1, ignoring case, spacing and punctuation.
double similarity(const QString& a, const QString& b);

// Exactly whether similarity(a, b) >= bar, at a cost bounded by how far the texts are from the
// bar rather than by their lengths: cheap bounds first, and an edit distance that stops once the
// bar is out of reach.
bool similarAtLeast(const QString& a, const QString& b, double bar);

// What similarity compares: the lower-cased text's scalars without white space, line breaks
// and punctuation.
QList<char32_t> normal(const QString& text);

// Notes a writer seen now with the languages of one message.
void see(const QString& name, const QStringList& writing, TranslationRecord& record, const QDateTime& now);

// Counts one message of `language` into `group`.
void count(const QString& group, const QString& language, TranslationRecord& record, const QString& main);

// Keeps the newest lines of each group; groups' counts stay as they were.
void trim(TranslationRecord& record);

// Whether two language names are the same language.
bool sameLanguage(const QString& a, const QString& b);

} // namespace Lines

} // namespace tovanel

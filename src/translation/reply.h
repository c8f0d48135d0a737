#pragma once

#include "base/cancel.h"
#include "base/observable.h"
#include "compute/chat_turn.h"
#include "compute/thinking.h"
#include "translation/translation_record.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace tovanel {

class Clock;
class Compute;
struct Behavior;
struct Settings;

// Where a translate-and-copy stands. `failed` carries the text the copy button shows as its tooltip.
struct CopyState {
    enum class Kind { failed, idle, working, done };

    Kind kind = Kind::idle;
    QString text;

    static CopyState failed(const QString& text) { return { Kind::failed, text }; }
    static CopyState idle() { return {}; }
    static CopyState working() { return { Kind::working, {} }; }
    static CopyState done() { return { Kind::done, {} }; }

    bool operator==(const CopyState&) const = default;
};

// What the language menu offers and which target is selected (a language or the all marker).
struct ReplySelection {
    QStringList offered;
    std::optional<QString> selected;

    bool operator==(const ReplySelection&) const = default;
};

// Translating the user's replies: which languages a chat offers, the request, and its answer.
namespace Replies {

// The target that stands for every offered language at once. It begins with U+0000, so it can
// never be a language name; it is never shown.
const QString& allMarker();

// The languages in which a line can be answered: its writer's languages with the line's own in
// front, never the main language; none when that leaves nothing.
std::optional<QStringList> languages(const Line& line, const TranslationRecord& record, const QString& main);

// The language to answer a line in: its own when that is not the main language, else the last
// other language its writer used.
std::optional<QString> preferred(const Line& line, const TranslationRecord& record, const QString& main);

// A system turn and a user turn without pictures. The answered message and the user's text are
// quoted between fences the texts cannot close, under a guard that they are only data.
QList<ChatTurn> turns(
    const QString& input, const QString& target, const QString& main, const std::optional<Line>& answering);

// The translation as the user will paste it: without the "Translation:" label, quotes or a fence
// the model put around it (unless the input itself had them), and on one line when the input was.
QString clean(const QString& answer, const QString& input);

// The time one reply request is given, by how hard the model thinks.
double timeLimitSeconds(Thinking thinking);

} // namespace Replies

// The reply being written to one translation behavior's chat in one place: the main window keeps
// one per behavior, each floating window its own. Nothing of it is stored. Main thread only.
class Reply : public QObject {
    Q_OBJECT

public:
    // The clock gives the seen times and the 2.5 s before a result leaves the copy button; it must
    // outlive the reply and every copy it starts.
    explicit Reply(QObject* parent = nullptr);
    explicit Reply(Clock& clock, QObject* parent = nullptr);
    ~Reply() override;

    // ---- Observed fields (each signals only on a real change) -------------------------------

    // The reply as typed, in the main language.
    const QString& input() const { return input_.get(); }
    void setInput(QString text) { input_.set(std::move(text)); }
    // The target the user picked: a language or the all marker.
    const std::optional<QString>& chosen() const { return chosen_.get(); }
    void setChosen(std::optional<QString> target) { chosen_.set(std::move(target)); }
    // The id of the line being answered.
    const std::optional<QUuid>& marked() const { return marked_.get(); }
    void setMarked(std::optional<QUuid> id) { marked_.set(std::move(id)); }
    // The group shown; none shows all groups.
    const std::optional<QString>& group() const { return group_.get(); }
    void setGroup(std::optional<QString> name) { group_.set(std::move(name)); }
    const CopyState& copy() const { return copy_.get(); }
    void setCopy(CopyState state) { copy_.set(std::move(state)); }

    // When all groups, and each group, were last shown.
    const QDateTime& seenAll() const { return seenAll_; }
    const QHash<QString, QDateTime>& seen() const { return seen_; }

    // ---- Queries ----------------------------------------------------------------------------

    // `group` while the record still has a group of exactly that name.
    std::optional<QString> shownGroup(const TranslationRecord& record) const;
    // The marked line while the record still holds it.
    std::optional<Line> markedLine(const TranslationRecord& record) const;
    ReplySelection selection(const TranslationRecord& record, const QString& main) const;
    // Not working, and something besides white space typed.
    bool canCopy() const;
    // Whether a group holds lines that came after it was last looked at; only ever while another
    // particular group is shown.
    bool isUnseen(const QString& name, const TranslationRecord& record) const;
    // The record's groups for which isUnseen holds, in the record's order, found in one pass over
    // the lines.
    QStringList unseenGroups(const TranslationRecord& record) const;

    // ---- Actions ----------------------------------------------------------------------------

    // Shows one group, or all with none, and notes the view being left as seen.
    void show(const std::optional<QString>& name, const TranslationRecord& record);
    // The reply button of a line: marks it (choosing its preferred language when it has one), or
    // unmarks it when it is the marked line already.
    void answer(const Line& line, const TranslationRecord& record, const QString& main);
    // Translates the input into the selected target with the behaviors' default model and puts it
    // on the clipboard. Does nothing at all when there is nothing to copy, no target or no model.
    // Everything the requests need is taken now; the compute facade must outlive the reply.
    void copy(const Behavior& behavior, const Settings& settings, Compute& compute);
    // 2.5 s from now, returns the copy state to idle if it is still `state`.
    void finish(const CopyState& state);

signals:
    void inputChanged();
    void chosenChanged();
    void markedChanged();
    void groupChanged();
    void copyChanged();

private:
    Clock& clock_;
    Observable<QString> input_ { this, &Reply::inputChanged };
    Observable<std::optional<QString>> chosen_ { this, &Reply::chosenChanged };
    Observable<std::optional<QUuid>> marked_ { this, &Reply::markedChanged };
    Observable<std::optional<QString>> group_ { this, &Reply::groupChanged };
    Observable<CopyState> copy_ { this, &Reply::copyChanged };
    QDateTime seenAll_;
    QHash<QString, QDateTime> seen_;
    // Cancels the running copy: a newer copy supersedes it, and it then changes nothing.
    std::optional<CancelToken> task_;
};

} // namespace tovanel

#pragma once

#include "base/cancel.h"
#include "base/detached.h"
#include "base/observable.h"
#include "base/waits.h"
#include "compute/provider.h"
#include "compute/thinking.h"
#include "exploring/explore_level.h"
#include "exploring/explore_prompts.h"
#include "exploring/explore_turn.h"
#include "exploring/records.h"
#include "model/project.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <variant>

namespace tovanel {

class AppModel;
class ChatFailure;
class ExploreHost;
struct Behavior;
struct Said;

// One exploring conversation: a model studies, with the user, the newest pictures of the behaviors
// in view at one level (a project, a behavior or the whole system), keeps its own records, and,
// while the user allows it, carries out the user's orders and proposes actions and rewrites of
// instructions. The application controller keeps at most one, with its window. Main thread only.
//
// Acting is guarded beyond the Act switch: an order is carried out at once only when the turn
// carried the user's own message and the answer judged that message an order (the opening turn,
// the "a view changed" turns and the user's questions leave the model only other programs'
// pictures to take an order from, whose text must never steer the mouse or the keys); otherwise
// it becomes a proposal with Yes and No. An order, a proposal and a rewrite name the view they act
// on by its own name, never by the fallback to the only view nor by a name two views answer to
// (beyond one project a view's name holds its project's), and a proposal keeps the behavior found when
// it is offered, so a Yes never lands on another behavior that a narrowed view would give. Typing,
// by text or by keys, is never done: only the user's own order may press one printable key, as a
// program's shortcut. At most as many steps are done as a command holds.
class Exploration : public QObject {
    Q_OBJECT

public:
    // The newest picture of a view: PNG bytes and the time it was taken.
    struct Picture {
        QByteArray png;
        QDateTime time;

        bool operator==(const Picture&) const = default;
    };

    // The settings remembered for the level are read from the host's model.
    Exploration(std::shared_ptr<ExploreHost> host, ExploreLevel level, QObject* parent = nullptr);
    ~Exploration() override;

    // The level's name: the project's or behavior's name ("a project" or "a behavior" once it is
    // gone), or the product's name for the whole system.
    static QString name(const ExploreLevel& level, const AppModel& model);
    // The lines of the new text that the old lacks and the other way round: every removed line as
    // "− line", then every added one as "+ line", blank lines left out.
    static QString change(const QString& from, const QString& to);

    // ---- Observed fields -----------------------------------------------------------------------

    const ExploreLevel& level() const { return level_; }
    // How far beyond its level the view reaches: for a behavior 0 itself, 1 its project, 2 the
    // whole system; for a project 0 itself, 1 the whole system.
    int widened() const { return widened_.get(); }
    // While on, the user's orders are carried out and proposals are offered.
    bool act() const { return act_.get(); }
    // While on, rewrites of instructions are offered.
    bool selfImprove() const { return selfImprove_.get(); }
    // The conversation as shown, oldest first.
    const QList<ExploreTurn>& turns() const { return turns_.get(); }
    // The text in the window's input box.
    const QString& input() const { return input_.get(); }
    void setInput(QString text) { input_.set(std::move(text)); }
    // A model request of this exploration is in flight; nothing can be sent meanwhile.
    bool busy() const { return busy_.get(); }
    // That request as a person waits for it: what it does, since when, and its Cancel, which
    // leaves the conversation as it was before the turn was asked.
    Waits& waits() { return waits_; }
    // The user has paused looking again at changed views.
    bool paused() const { return paused_.get(); }
    // How many questions the model asked.
    int asked() const { return asked_.get(); }
    // How many messages the user sent while the model waited for them.
    int answered() const { return answered_.get(); }
    // A question, a proposal or a rewrite awaits the user.
    bool waiting() const { return waiting_.get(); }
    // The record open in the record editor.
    const std::optional<RecordFile>& editing() const { return editing_.get(); }
    void setEditing(std::optional<RecordFile> file) { editing_.set(std::move(file)); }
    // Exploring's own model for the level; none follows the refining default.
    const std::optional<ModelRef>& modelRef() const { return modelRef_.get(); }
    // Exploring's own thinking level; none follows the default for the model.
    const std::optional<Thinking>& thinking() const { return thinking_.get(); }

    // ---- The level and the settings ---------------------------------------------------------------

    // The exploration's own level, then the wider ones, outward.
    QList<ExploreLevel> levels() const;
    // The project explored, or the one that holds the explored behavior; none at the system level
    // or when it is gone.
    std::optional<Project> project() const;
    bool includesSystem() const;
    // `project` true: the project chip; false: the system chip. Nothing at the system level.
    void widen(bool project);
    void narrow(bool project);
    // Stores the switches and choices as the level's exploring settings.
    void remember();
    void setSelfImprove(bool on);
    // Switching on asks for permission instead where acting is not allowed, and changes nothing.
    // setAct(false) is also how stopping all acting switches exploring's Act off.
    void setAct(bool on);
    // Resuming looks at the views at once unless something waits for the user.
    void setPaused(bool paused);
    // The model and thinking level a request uses now.
    std::optional<ModelRef> ref() const;
    Thinking thinkingNow() const;
    // The user's choice; the refining default with its own level makes the exploration follow the
    // defaults again.
    void choose(const std::optional<ModelRef>& ref, Thinking thinking);

    // ---- What it sees ------------------------------------------------------------------------------

    // The behaviors in view, worked out afresh at each call.
    QList<Behavior> views() const;
    // The engine's latest picture of the behavior, else its newest kept snapshot opened with the
    // store's key. A kept snapshot is opened once per file: a redraw never decrypts it again.
    std::optional<Picture> picture(const Behavior& behavior) const;
    // "Live", "Last seen {time}" or "Not seen yet", in the language being made.
    QString liveness(const Behavior& behavior) const;
    // The records of the exploration's own level.
    QList<RecordFile> records() const;
    // The name a view goes by in this exploration, as the model is shown it: its behavior's name,
    // with its project's in front ("Work / Chat") wherever the views reach beyond one project, so
    // that two behaviors of one name in two projects are two names.
    QString viewName(const Behavior& view) const;
    // The view a name from the model means: the one view that goes by it, or, beyond one project,
    // the one whose behavior alone bears it ("Chat" while no other project shows a Chat). None when
    // no view, or more than one, answers to it: a loose name never falls back on some view.
    std::optional<Behavior> view(const QString& named) const;

    // ---- The conversation --------------------------------------------------------------------------

    // Asks the opening turn and starts the watcher.
    void start();
    // Ends the request in flight, the watcher and every look still to come.
    void stop();
    // Sends the input box's text.
    void send();
    // The user's Yes or No on a proposal or a rewrite turn.
    void answer(const QUuid& turn, bool yes);
    // "Try again" on the note of an answer in another form: the turn is asked once more, the
    // user's message as it stands in the input box.
    void tryAgain(const QUuid& note);
    // The record editor's save; a refusal is shown and keeps the editor open.
    void saveRecord(const RecordFile& file);

    // How often the watcher wakes, and how long it leaves between two turns about changed views.
    static constexpr qint64 watchEveryMs = 2000;
    static constexpr qint64 lookGapMs = 30000;
    // After an action, before its view is looked at again.
    static constexpr qint64 afterActionMs = 2000;
    // Exchanges replayed to the model.
    static constexpr qsizetype historyKept = 8;

signals:
    void widenedChanged();
    void actChanged();
    void selfImproveChanged();
    void turnsChanged();
    void inputChanged();
    void busyChanged();
    void pausedChanged();
    void askedChanged();
    void answeredChanged();
    void waitingChanged();
    void editingChanged();
    void modelRefChanged();
    void thinkingChanged();
    // The level's records were written.
    void recordsChanged();

private:
    struct Exchange {
        QString user;
        QString answer;
    };
    // A proposal waiting for Yes or No, with the behavior it was made for.
    struct OpenProposal {
        ExplorePrompts::Answer::Steps steps;
        QUuid behavior;
    };
    struct OpenRewrite {
        ExplorePrompts::Answer::Improve improve;
        QUuid behavior;
    };
    // A turn's request as it was asked, for its answer and its one re-ask.
    struct Asking;
    // A kept snapshot as opened last: its path and what came of opening it.
    struct Kept {
        QString path;
        std::optional<Picture> picture;
    };

    // The tasks of an exploration hold it weakly and the host strongly: once the exploration is
    // gone they change nothing.
    static Detached watch(QPointer<Exploration> self, std::shared_ptr<ExploreHost> host, CancelToken cancel);
    static Detached runTurn(QPointer<Exploration> self, std::shared_ptr<ExploreHost> host, Asking asking,
        CancelToken cancel, Waits::Held held);
    static Detached runImprove(QPointer<Exploration> self, std::shared_ptr<ExploreHost> host, QString asker,
        ModelRef ref, Thinking thinking, QList<ChatTurn> turns, CancelToken cancel, Waits::Held held);
    static Detached lookAfterAction(
        QPointer<Exploration> self, std::shared_ptr<ExploreHost> host, QUuid view, CancelToken cancel);

    // The view's newest picture when the model has not been sent it yet.
    std::optional<Picture> unsentPicture(const Behavior& view) const;
    // Looks at the views and asks a turn when one has a newer picture.
    void lookIfChanged(bool force);
    // One model turn: `shown` is the user's own text, none for turns the system writes. `counted`
    // says that sending counted it as an answer to a waiting question.
    void ask(const QString& user, const std::optional<QString>& shown, bool counted);
    void finishTurn(const Asking& asking, const std::optional<ExplorePrompts::Answer>& answer,
        const QString& answerText, const std::optional<ChatFailure>& failure);
    // The user's message goes back to the input box and leaves the conversation, uncounted.
    void takeBack(const QString& shown, bool counted);
    void take(const ExplorePrompts::Answer& answer, bool fromUser);
    void doOrder(const ExplorePrompts::Answer::Steps& order);
    void propose(const ExplorePrompts::Answer::Steps& steps);
    // Carries out steps in the behavior's area; none: the view named is not here. `userOrder`: the
    // steps are the user's own order, which may press one printable key as a program's shortcut.
    void run(const ExplorePrompts::Answer::Steps& steps, const std::optional<Behavior>& target,
        const std::optional<QString>& said, bool userOrder);
    void finishRun(
        const QUuid& doing, const QUuid& view, const std::optional<QString>& said, const Said& outcome);
    void write(const QList<ExplorePrompts::Answer::Write>& writes);
    void keepIndex();
    void improve(const QString& text, const ModelRef& ref, Thinking thinking);
    void offer(const ExplorePrompts::Answer::Improve& improve);
    QString englishPrompt() const;
    QString asker() const;
    std::optional<Behavior> viewWithId(const QUuid& id) const;
    // The view of that name, or the note that says why nothing is done for that name.
    std::variant<Behavior, QString> named(const QString& name) const;
    void forgetSentPictures();

    void append(ExploreTurn turn);
    void removeTurn(const QUuid& id);

    std::shared_ptr<ExploreHost> host_;
    ExploreLevel level_;
    Observable<int> widened_ { this, &Exploration::widenedChanged };
    Observable<bool> act_ { this, &Exploration::actChanged };
    Observable<bool> selfImprove_ { this, &Exploration::selfImproveChanged };
    Observable<QList<ExploreTurn>> turns_ { this, &Exploration::turnsChanged };
    Observable<QString> input_ { this, &Exploration::inputChanged };
    Observable<bool> busy_ { this, &Exploration::busyChanged };
    Observable<bool> paused_ { this, &Exploration::pausedChanged };
    Observable<int> asked_ { this, &Exploration::askedChanged };
    Observable<int> answered_ { this, &Exploration::answeredChanged };
    Observable<bool> waiting_ { this, &Exploration::waitingChanged };
    Observable<std::optional<RecordFile>> editing_ { this, &Exploration::editingChanged };
    Observable<std::optional<ModelRef>> modelRef_ { this, &Exploration::modelRefChanged };
    Observable<std::optional<Thinking>> thinking_ { this, &Exploration::thinkingChanged };

    QList<Exchange> history_;
    // Per view, the time of the picture last sent to the model.
    QHash<QUuid, QDateTime> sentPictures_;
    // When the last turn was asked, on the monotonic clock; none before the first.
    std::optional<qint64> lastLookMs_;
    // English sentences for the model's next turn.
    QStringList notes_;
    QHash<QUuid, OpenProposal> proposals_;
    QHash<QUuid, OpenRewrite> improvements_;
    std::optional<CancelToken> work_;
    // The turn whose answer came in another form, while its note offers to ask it again.
    struct Retry {
        QString user;
        std::optional<QString> shown;
    };
    std::optional<Retry> retry_;
    Waits waits_;
    std::optional<CancelToken> watcher_;
    // Cancelled by stop(): the looks after actions end with it.
    CancelToken running_;
    mutable QHash<QUuid, Kept> kept_;
};

} // namespace tovanel

#pragma once

#include "base/cancel.h"
#include "base/detached.h"
#include "base/observable.h"
#include "base/result.h"
#include "base/waits.h"
#include "engine/sight.h"
#include "model/behavior.h"
#include "training/train_turn.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace QCoro {
template <typename T> class Task;
} // namespace QCoro

namespace tovanel {

namespace L10n {
class Value;
} // namespace L10n

class ChatFailure;
class FlagValue;
class Clock;
struct ChatTurn;
struct ConversationAnswer;
struct FlagRef;
struct ReadLine;
struct TrainingServices;

// A picture of a training.
struct Shot {
    QUuid id;
    QByteArray png;
    QDateTime time;
    // Already went to the model in this conversation.
    bool sentHere = false;

    bool operator==(const Shot&) const = default;
};

// The running training of one behavior, held in AppModel::training(): its working instructions, the
// pictures the conversation is about, the conversation, and what is under way. Every observed field
// has its own change signal and signals only when its value changes. Main thread only.
class Training : public QObject {
    Q_OBJECT

public:
    struct Mode {
        enum class Kind {
            // Refining an existing behavior.
            refine,
            // Refining a behavior's settings draft.
            draft,
            // Teaching a new behavior.
            fresh,
        };
        Kind kind = Kind::fresh;
        // The behavior, for refine and draft.
        QUuid behavior;

        static Mode refine(const QUuid& id) { return { Kind::refine, id }; }
        static Mode draft(const QUuid& id) { return { Kind::draft, id }; }
        static Mode fresh() { return { Kind::fresh, {} }; }
        std::optional<QUuid> behaviorID() const
        {
            return kind == Kind::fresh ? std::nullopt : std::optional<QUuid>(behavior);
        }
        bool operator==(const Mode&) const = default;
    };

    // The objects the latest "AI: Analyze" found, and the shot they were found on.
    struct Analysis {
        QUuid shot;
        QList<Found> found;
        bool operator==(const Analysis&) const = default;
    };
    // The latest compile and the instructions it was made from.
    struct LastCompile {
        Compiled compiled;
        QString text;
    };
    // A behavior that publishes flags the trained behavior can read.
    struct Readable {
        Behavior behavior;
        QList<FlagSpec> specs;
    };

    // Pictures that never went out with a message are kept to this many, the newest.
    static constexpr qsizetype unsentKept = 50;
    static constexpr int statusLogLines = 20;

    Training(TrainingServices services, Mode mode, BehaviorKind kind, QString name, Area area,
        QString instructions, QList<Shot> shots, std::optional<ModelRef> refineModel,
        std::optional<Thinking> refineThinking, QObject* parent = nullptr);
    ~Training() override;

    const TrainingServices& services() const { return *services_; }

    // ---- Fields that never change -------------------------------------------------------------

    const Mode& mode() const { return mode_; }
    BehaviorKind kind() const { return kind_; }
    // Refining an identification behavior: the conversation may tell it to act now.
    bool commandable() const;

    // ---- Observed fields ----------------------------------------------------------------------

    const QString& name() const { return name_.get(); }
    void setName(QString value) { name_.set(std::move(value)); }
    const Area& area() const { return area_.get(); }
    void setArea(Area value) { area_.set(std::move(value)); }
    const QString& instructions() const { return instructions_.get(); }
    void setInstructions(QString value) { instructions_.set(std::move(value)); }
    const QList<Shot>& shots() const { return shots_.get(); }
    int shown() const { return shown_.get(); }
    void setShown(int index) { shown_.set(index); }
    const QList<TrainTurn>& turns() const { return turns_.get(); }
    const QString& input() const { return input_.get(); }
    void setInput(QString value) { input_.set(std::move(value)); }
    const std::optional<QString>& suggestion() const { return suggestion_.get(); }
    void setSuggestion(std::optional<QString> value) { suggestion_.set(std::move(value)); }
    bool busy() const { return busy_.get(); }
    bool updating() const { return updating_.get(); }
    void setUpdating(bool on) { updating_.set(on); }
    bool analyzing() const { return analyzing_.get(); }
    void setAnalyzing(bool on) { analyzing_.set(on); }
    bool openingArrived() const { return openingArrived_.get(); }
    bool untold() const { return untold_.get(); }
    void setUntold(bool on) { untold_.set(on); }
    const std::optional<QString>& takeProblem() const { return takeProblem_.get(); }
    void setTakeProblem(std::optional<QString> value) { takeProblem_.set(std::move(value)); }
    const std::optional<ModelRef>& refineModel() const { return refineModel_.get(); }
    const std::optional<Thinking>& refineThinking() const { return refineThinking_.get(); }
    const std::optional<Compiled>& compiled() const { return compiled_.get(); }
    void setCompiled(std::optional<Compiled> value) { compiled_.set(std::move(value)); }
    const std::optional<Analysis>& analysis() const { return analysis_.get(); }
    void setAnalysis(std::optional<Analysis> value) { analysis_.set(std::move(value)); }
    const QHash<QString, QString>& asIfText() const { return asIfText_.get(); }
    void setAsIfText(QHash<QString, QString> value) { asIfText_.set(std::move(value)); }

    // ---- Plain fields -------------------------------------------------------------------------

    const QStringList& asked() const { return asked_; }
    const QStringList& said() const { return said_; }
    const std::optional<QString>& pendingAnalysis() const { return pendingAnalysis_; }
    void setPendingAnalysis(std::optional<QString> text) { pendingAnalysis_ = std::move(text); }
    const std::optional<QString>& loopAsked() const { return loopAsked_; }
    const std::optional<LastCompile>& lastCompile() const { return lastCompile_; }
    void setLastCompile(std::optional<LastCompile> value) { lastCompile_ = std::move(value); }
    // The task under way for the conversation, a rewrite or a compile; cancelling it ends it.
    const std::optional<CancelToken>& work() const { return work_; }
    const std::optional<CancelToken>& suggesting() const { return suggesting_; }
    // Starts keeping a new task in `work`; the one it replaces runs on, and stop() ends both.
    // A new suggestion cancels the one it replaces.
    CancelToken startWork();
    CancelToken startSuggesting();
    // The model work under way that a person waits for: what each piece does, since when, and
    // its Cancel, which leaves the conversation as it was before the work began.
    Waits& waits() { return waits_; }
    const Waits& waits() const { return waits_; }

    // ---- Shots and leaving --------------------------------------------------------------------

    // Appends a picture; the newest stays on screen when it was, an older one stays put.
    void add(Shot shot);
    // Takes a picture of the area now and shows it, and keeps it for the behavior (keptUnder()).
    void takeSnapshot();
    // The stored behavior whose kept snapshots the pictures of this training join: one that still
    // exists and watches the area shown here. None for a new behavior, and none for a draft whose
    // area is not saved yet, whose pictures are not of what the behavior watches.
    std::optional<QUuid> keptUnder() const;
    // Keeps the picture among that behavior's snapshots; nothing when there is none or no store.
    void keepForBehavior(const Shot& shot) const;
    // Whether leaving may go on: at once when nothing told is missing from the instructions,
    // else the user's answer.
    virtual bool confirmLeave();
    std::optional<Shot> shownShot() const;
    bool isWorking() const { return busy() || updating() || analyzing(); }
    // Ends the training's tasks and a command repeating for the refined behavior.
    void stop();

    // ---- Derived views ------------------------------------------------------------------------

    std::optional<QUuid> projectID() const;
    QList<Readable> readable() const;
    QHash<QString, FlagValue> asIf() const;
    bool setByHand() const;
    QStringList flagLines(const QHash<QString, FlagValue>& asIf) const;
    QStringList asIfNote() const;
    QList<FlagSpec> publishesNow() const;
    std::optional<QString> status() const;
    std::optional<QString> recordsNow() const;
    QStringList problems() const;
    QStringList stubs() const;
    QStringList offered(const QStringList& before) const;
    int instructionCount() const;
    // How the trained behavior names a flag of another behavior: two parts within its project,
    // three outside it.
    QString reference(const Behavior& behavior, const QString& flag) const;
    static bool isCompile(const QString& text);
    // What compiled instructions make, told to the user: the rules, the flags recorded and read
    // (each read resolved as things stand now), what was not made and what the sentences lost.
    QString compiledText(const Compiled& compiled) const;

    // ---- Refining model -----------------------------------------------------------------------

    std::optional<ModelRef> ref() const;
    Thinking thinking() const;
    QList<Thinking> offeredThinking() const;
    void chooseRefining(const std::optional<ModelRef>& model, Thinking level);

    // ---- The conversation ---------------------------------------------------------------------

    // The hidden opening of a new behavior's training, with its first picture.
    void open();
    // The user's message from the input box.
    void send();
    // One request with its one re-ask on an unreadable answer. `putBack` is absent exactly for the
    // opening; `again` is a note to the model after the newest message.
    void ask(std::optional<QString> userText, std::optional<QString> putBack, std::optional<QString> again);
    // The conversation as the model is asked with it, behind the system prompt.
    QList<ChatTurn> history(const std::optional<QString>& lastUserText) const;
    QString systemPrompt() const;
    void markSent(const Shot& shot);
    void unmarkSent(const Shot& shot);
    // Puts a message whose turn could not be taken back into the input box.
    void restore(const QString& text);
    void take(const ConversationAnswer& answer, const QString& raw, bool wasOpening,
        const std::optional<QString>& userText, const std::optional<QString>& putBack, bool retried);
    // The references named in the conversation or held by the instructions, first of each key.
    QList<FlagRef> wantedReferences() const;
    void command(const QString& text, const QUuid& behavior);

    // ---- Rewriting, compiling, suggesting and analysing ----------------------------------------
    // Each starts its task and returns at once; a task holds the training weakly, and one that
    // finishes after the instructions changed under it writes nothing back.

    // The Regenerate button: a translation behavior's instructions rewritten from the conversation
    // by the refining model; an identification behavior's put into the sentences that run.
    void regenerate();
    // The instructions with what the user told and they lack put in, asked of `model` inside the
    // conversation; none when it failed, was cancelled or gave none twice. Writes nothing.
    QCoro::Task<std::optional<QString>> putInWhatWasTold(ModelRef model, CancelToken cancel);
    // Compiles the instructions and, when the sentences kept every reference, makes them the
    // instructions. `clearsUntold` after a conversation answer that rewrote them.
    virtual void putIntoSentences(bool clearsUntold);
    // Puts in what was told, then compiles the instructions as they stand and tells what they make.
    virtual void compileInstructions();
    // Asks for the next thing the user might tell, offered in the empty input box.
    virtual void suggest();
    // "AI: Analyze": what the behavior would make of the shown shot under the instructions as they
    // stand, shown in the conversation and, in English, sent with the next message.
    void analyze();

    // One message read by a translation analysis, as two lines.
    static QString describe(const ReadLine& line);
    // One found object with the rule it meets, under the compiled instructions used.
    static QString describe(const Found& found, const std::optional<Compiled>& compiled);
    // Which flags a reading would publish, with their values; nothing without flags.
    static QStringList publishedText(const std::optional<QJsonObject>& flags, const QList<FlagSpec>& specs);

signals:
    void nameChanged();
    void areaChanged();
    void instructionsChanged();
    void shotsChanged();
    void shownChanged();
    void turnsChanged();
    void inputChanged();
    void suggestionChanged();
    void busyChanged();
    void updatingChanged();
    void analyzingChanged();
    void openingArrivedChanged();
    void untoldChanged();
    void takeProblemChanged();
    void refineModelChanged();
    void refineThinkingChanged();
    void compiledChanged();
    void analysisChanged();
    void asIfTextChanged();

private:
    void append(TrainTurn turn);
    // `asked`: the outcome of something the user asked for, brought into view.
    void note(const QString& text, bool trouble, bool asked = false);
    // The trouble note of a turn that failed: the server and its address when they are known.
    void noteFailure(const ModelRef& model, const ChatFailure& failure);
    void removeTurn(const QUuid& id);
    void setSent(const QUuid& shot, bool sent);
    // Appends a picture and drops the oldest unsent ones over the cap.
    void keep(Shot shot, bool show);
    const Clock& clock() const;
    // The request of one turn and its one re-ask; ends without a word once cancelled or gone.
    // A request a person waits for (temperature 0.2), through the training's way of asking.
    QCoro::Task<Result<QString, ChatFailure>> request(QString asker, ModelRef model, Thinking thinking,
        QList<ChatTurn> turns, double seconds, CancelToken cancel);
    // The asker label of the training's requests: "{name} ({what})", `what` already in the
    // interface language.
    QString asker(const QString& what) const;
    // `updating` stays on while any rewrite or compile runs.
    void beginUpdating();
    void endUpdating();
    // The conversation replayed without the system turn; the last message gets the reminder of
    // the answer's shape only when `remind`.
    QList<ChatTurn> replay(const std::optional<QString>& lastUserText, bool remind) const;
    QString mainLanguage() const;
    // Shows a piece of work from now until the task holding it ends; `undo` runs on its Cancel.
    Waits::Held wait(const QString& what, const CancelToken& cancel, std::function<void()> undo);
    // Cancel of a conversation turn: the placeholder goes, and the message with its picture and
    // analysis goes back to the input box; for the opening, its hidden request goes.
    void takeBackTurn(
        const QUuid& waiting, const std::optional<QString>& putBack, const std::optional<QString>& analysis);
    static Detached rewrite(QPointer<Training> self, ModelRef model, QList<ChatTurn> turns,
        QList<FlagRef> wanted, QString from, CancelToken cancel, Waits::Held held);
    static Detached intoSentences(QPointer<Training> self, ModelRef model, QString from, bool clearsUntold,
        CancelToken cancel, Waits::Held held);
    // `typed`: the words the user typed to ask for it, put back into the box if it fails.
    static Detached compiling(QPointer<Training> self, ModelRef model, std::optional<QString> typed,
        CancelToken cancel, Waits::Held held);
    static Detached suggesting(QPointer<Training> self, ModelRef model, Thinking thinking,
        QList<ChatTurn> turns, QStringList said, CancelToken cancel, Waits::Held held);
    // The shot is decoded by analyze() only to know that it is a picture; the PNG is what is sent.
    void analyzeIdentification(const Shot& shot, const ModelRef& model);
    static Detached reading(QPointer<Training> self, ModelRef model, Thinking thinking, QList<ChatTurn> turns,
        QList<FlagSpec> publishes, CancelToken cancel, Waits::Held held);
    static Detached looking(QPointer<Training> self, QString from, Shot shot, ModelRef refining,
        ModelRef model, Thinking thinking, CancelToken cancel, Waits::Held held);
    // The answer of an analysis's look; none when the training went, the look was cancelled, or
    // it failed, which is told.
    static QCoro::Task<std::optional<QString>> answerOf(QPointer<Training> self, ModelRef model,
        Thinking thinking, QList<ChatTurn> turns, CancelToken cancel);
    // Ends an analysis with the trouble note of its failure.
    void analysisFailed(const L10n::Value& reason);
    // The text of an identification look, in the language being made.
    QString lookText(const QList<Found>& found, const std::optional<Compiled>& compiled,
        const QHash<QString, FlagValue>& asIf, const std::optional<QJsonObject>& flags) const;
    static Detached converse(QPointer<Training> self, ModelRef model, QList<ChatTurn> turns, QUuid waiting,
        std::optional<QString> userText, std::optional<QString> putBack, bool retried, CancelToken cancel,
        Waits::Held held);

    std::unique_ptr<TrainingServices> services_;
    const Mode mode_;
    const BehaviorKind kind_;
    Observable<QString> name_ { this, &Training::nameChanged };
    Observable<Area> area_ { this, &Training::areaChanged };
    Observable<QString> instructions_ { this, &Training::instructionsChanged };
    Observable<QList<Shot>> shots_ { this, &Training::shotsChanged };
    Observable<int> shown_ { this, &Training::shownChanged };
    Observable<QList<TrainTurn>> turns_ { this, &Training::turnsChanged };
    Observable<QString> input_ { this, &Training::inputChanged };
    Observable<std::optional<QString>> suggestion_ { this, &Training::suggestionChanged };
    Observable<bool> busy_ { this, &Training::busyChanged };
    Observable<bool> updating_ { this, &Training::updatingChanged };
    Observable<bool> analyzing_ { this, &Training::analyzingChanged };
    Observable<bool> openingArrived_ { this, &Training::openingArrivedChanged };
    Observable<bool> untold_ { this, &Training::untoldChanged };
    Observable<std::optional<QString>> takeProblem_ { this, &Training::takeProblemChanged };
    Observable<std::optional<ModelRef>> refineModel_ { this, &Training::refineModelChanged };
    Observable<std::optional<Thinking>> refineThinking_ { this, &Training::refineThinkingChanged };
    Observable<std::optional<Compiled>> compiled_ { this, &Training::compiledChanged };
    Observable<std::optional<Analysis>> analysis_ { this, &Training::analysisChanged };
    Observable<QHash<QString, QString>> asIfText_ { this, &Training::asIfTextChanged };

    QStringList asked_;
    QStringList said_;
    std::optional<QString> pendingAnalysis_;
    // The message that asks for a compile while compileInstructions() starts it: a cancel puts it
    // back into the input box.
    std::optional<QString> typedCompile_;
    // The analysis the message being sent carries, kept to put back when its turn is cancelled.
    std::optional<QString> analysisSent_;
    std::optional<QString> loopAsked_;
    std::optional<CancelToken> work_;
    std::optional<CancelToken> suggesting_;
    // Every task of the training is cancelled with it when the training is left.
    CancelToken leaving_;
    int updaters_ = 0;
    std::optional<LastCompile> lastCompile_;
    Waits waits_;
};

} // namespace tovanel

#pragma once

#include "acting/commands.h"
#include "app/alerts.h"
#include "base/cancel.h"
#include "base/detached.h"
#include "base/id_hash.h"
#include "compute/compute.h"
#include "engine/engine.h"
#include "exploring/explore_level.h"
#include "model/app_model.h"
#include "model/area.h"
#include "model/behavior.h"
#include "model/project.h"
#include "store/store.h"
#include "text/said.h"
#include "update/update_controller.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tovanel {

class AppModel;
class AreaOutlines;
class AreaPicker;
class Awake;
class Compute;
class Engine;
class Exploration;
class ExploreWindowController;
class FloatingWindows;
class Mood;
class Records;
class Reply;
class ServerWatch;
class StopKey;
class Store;
class TrafficWindowController;
class Training;
struct Shot;
struct TrainingServices;
class UpdateController;
class Windows;

// The one object that owns every long-lived object of the running program and the secondary
// windows, and through which views and menus reach the program's actions. Main thread only.
class AppController : public QObject {
    Q_OBJECT

public:
    // What the application builds before the controller, handed over for the life of the process.
    // The store outlives the model, and the model everything made over it.
    struct Parts {
        std::unique_ptr<Store> store;
        std::unique_ptr<AppModel> model;
        std::unique_ptr<UpdateController> updates;
        std::unique_ptr<Compute> compute;
        std::unique_ptr<Engine> engine;
    };

    // The acting row of the menu-bar item's menu.
    struct ActingItem {
        QString title;
        bool enabled = false;
        std::function<void()> action;
    };

    // confirm asks before changes that cannot be undone; tell shows a message. Both are modal
    // alerts in the program; tests answer them.
    AppController(Parts parts, Confirm confirm = Alerts::askModally, Tell tell = Alerts::tellModally,
        QObject* parent = nullptr);
    ~AppController() override;

    AppModel& model() const { return *model_; }
    Store* store() const { return store_.get(); }
    UpdateController& updates() const { return *updates_; }
    Engine& engine() const { return *engine_; }
    Compute* compute() const { return compute_.get(); }
    Mood& mood() const { return *mood_; }
    Awake& awake() const { return *awake_; }

    // Given by the application at launch; each does nothing until then.
    std::function<void()> showMainWindow = [] {};
    std::function<void()> hideMainWindow = [] {};
    std::function<void()> closeMainWindow = [] {};
    std::function<void()> fitMainWindow = [] {};

    // The width of the behavior face's buttons as that view last measured it (pixels).
    double faceButtonsWidth = 0;
    // Other programs' windows, given by the application at launch; none in tests that need none.
    const Windows* windows = nullptr;

    FloatingWindows& floating();
    StopKey& stopKey();
    AreaOutlines& outlines();
    Records& records();

    Exploration* exploration() const { return exploration_.get(); }
    ExploreWindowController* exploreWindow() const { return exploreWindow_.get(); }
    AreaPicker* picker() const { return picker_.get(); }
    TrafficWindowController* trafficWindow() const { return trafficWindow_.get(); }

    // ---- Application core -------------------------------------------------------------------

    void openSettings();
    Reply& mainReply(const QUuid& behavior);
    void applySurface();
    void showTraffic();
    void confirmRemove(const Project& project);
    void confirmRemove(const Behavior& behavior);
    void addBehavior(BehaviorKind kind, const Project& project);
    void explore(const ExploreLevel& level);
    void stopExploring();
    void saveInstructions(const QUuid& behavior, const QString& text);
    void tellSnapshotsWithheld();
    // Stores whether the behavior's area is outlined on screen and brings the outlines up to date.
    void setShowArea(const QUuid& behavior, bool on);

    // ---- Model access -----------------------------------------------------------------------

    // The settings page opens: rescans the built-in local provider when it is switched on.
    void settingsOpened();
    // Scans a provider's model list in the background.
    void scan(const QUuid& provider);
    // At start: keeps trying the servers of the chosen models while they do not answer (a
    // connection, no request), so the hint that none answers comes before anything is read and
    // goes as soon as one does; one on this machine or the local network that answers is asked
    // what it offers, so the hint tells a default it lacks before a request fails on it.
    void watchChosenServers();
    // Why a default model cannot answer, as far as the servers tell, and which defaults it holds.
    struct ServerTrouble {
        enum class Kind {
            // Nothing answers at the server's address.
            silent,
            // The last scan found an answer there, but not one of a model server (not JSON).
            notModelServer,
            // The last scan of this run found the server, and it does not list the model.
            modelMissing,
        };

        Kind kind = Kind::silent;
        QUuid provider;
        // As a person reads it: the address ("127.0.0.1:1234") for a silent server, else the
        // provider's name (its address when it has no other).
        QString server;
        // For modelMissing: the default model, the models the server lists, and the one of them
        // offered in its place (offeredModel(); empty when it lists none).
        QString model;
        QStringList offered;
        QString instead;
        bool behaviors = false;
        bool refining = false;

        bool operator==(const ServerTrouble&) const = default;
    };
    // The troubles of the behaviors' and the refining default's servers, behaviors' first, one per
    // server and kind (and model); empty while each answers, lists its default or has not been
    // tried yet.
    QList<ServerTrouble> serverTroubles() const;
    // The model of the server's list offered in place of a missing default: one that reads
    // pictures first, since the behaviors send pictures; else the first that may.
    static std::optional<ModelEntry> offeredModel(const Provider& provider);
    // Makes the model offered instead the default(s) the trouble names.
    void useOffered(const ServerTrouble& trouble);
    // Saves a provider from the editing band; none for a new one. Gives the problem, or none
    // when saved.
    std::optional<QString> saveProvider(const std::optional<QUuid>& id, const QString& name,
        const QString& address, const QString& key, ProviderAPI api);
    // Either default model is one of the provider's.
    bool holdsDefault(const QUuid& provider) const;
    // The model is the behaviors' or the refining default.
    bool isDefault(const ModelRef& ref) const;
    void setProviderOn(const QUuid& provider, bool on);
    void confirmRemoveProvider(const Provider& provider);
    void setModelEnabled(const ModelRef& ref, bool enabled);
    // Starts a picture-reading test of the model.
    void testNow(const ModelRef& ref);
    // The user's statement of picture reading; none returns to the automatic verdict.
    void markImages(const ModelRef& ref, const std::optional<ReadsImages>& marked);
    void setDefault(const ModelRef& ref, bool refining);
    // After the scan of a provider just added: when it is the first server that answers, offers
    // one of its models (one that reads pictures when there is one) for both defaults.
    void offerForDefaults(const QUuid& provider);
    // Stores the thinking level of the current default of that kind.
    void setThinking(const Thinking& thinking, bool refining);

    // ---- Translation ------------------------------------------------------------------------

    // After a behavior's instructions changed: asks the behaviors' default model to sort its kept
    // messages into groups anew, and returns at once. A failed request changes nothing.
    void regroup(const QUuid& behavior);
    // Shows or hides the participants column of every translation behavior's face, saves the
    // settings and refits the main window.
    void setParticipantsOpen(bool open);
    // A yes/no question before a removal; "No" is the answer to Return. True only for "Yes".
    bool ask(const QString& message, const QString& detail);

    // ---- Identification and flags -----------------------------------------------------------

    // Opens the behavior's data window, or brings it forward. Each behavior has at most one.
    void showData(const Behavior& behavior);
    // The open data window of the behavior; null when it has none.
    QWidget* dataWindow(const QUuid& behavior) const;
    // Opens the window of the flags the training's behavior can read, or brings it to the front.
    // It closes by itself when the training ends.
    void showFlags(Training& training);
    // The open flags window; null when there is none.
    QWidget* flagsWindow() const;

    // ---- Acting -----------------------------------------------------------------------------

    // Why this program may not act in other programs in this session (the window system's own
    // permission: an X11 session with what acting needs); none when it may.
    std::optional<QString> actingWithheld() const;
    // Tells the user, in a modal alert, that acting needs a session that allows it and why this one
    // does not. There is no settings pane to offer; nothing is switched on.
    void askForAccessibility();
    // Switches the behavior's Act on or off. On only while it is watching and acting is permitted:
    // the stop key first, then the switch, then its rules and a fresh look at everything as new.
    void setAct(const Behavior& behavior, bool on);
    ActingItem actingMenuItem();
    // At start-up, for the behaviors that came back with Act on and so act again without a word of
    // the user's: a line in each one's act log, and the notice that names them all, whose button is
    // meant to stop acting. None when no behavior acts, or acting is not possible in this session.
    std::optional<Notice> actingAgain();
    // Every Act off, every repeating command ended, exploring's Act off and the acting queue emptied.
    void stopActing();
    // Act back on for the behaviors the last stop switched off that still watch.
    void resumeActing();
    // After a behavior's instructions were saved: its rules are made again, and it looks again as
    // new once they are, when its Act is on.
    void instructionsSaved(const QUuid& behavior);
    // A command the user told in the training conversation, for the behavior; `report` gets each
    // status (text in the user's language, trouble mark) on the main thread.
    void doCommand(const QString& text, const QUuid& behavior,
        std::function<void(const QString& text, bool trouble)> report);
    // One run of a command in the behavior's area, as the behavior was when the command was taken:
    // a look for the things it names, then one job in the acting queue. `finish` gets exactly one
    // result, on the main thread, unless the controller goes first.
    QCoro::Task<void> runCommand(
        Commands::Parsed command, Behavior behavior, ModelRef ref, std::function<void(const Said&)> finish);
    // Writes a command's result to the behavior's act log and reports it.
    void finishCommand(const Said& result, const QUuid& behavior,
        const std::function<void(const QString& text, bool trouble)>& report);
    // Exploring's hand-off of steps it parsed itself: one run in the behavior's area; `finish`
    // gets exactly one outcome, on the main thread.
    void runExploring(
        const Commands::Parsed& command, const Behavior& behavior, std::function<void(const Said&)> finish);
    // Repeats a command on its timer, timed from the start of each run (`fromMs`, on the monotonic
    // clock), until its loop is ended. Replaces the behavior's earlier loop without a word.
    void repeatCommand(const Commands::Parsed& command, const Every& every, qint64 fromMs,
        const QUuid& behavior, const ModelRef& ref);
    // Ends the behavior's repeating command, if it has one, with an act-log entry saying why
    // ("Refine was left." without a reason).
    void endLoop(const std::optional<QUuid>& behavior, const std::optional<Said>& why = std::nullopt);
    // The repeating commands by behavior, each cancelled through its token.
    const IdHash<CancelToken>& refineLoops() const { return refineLoops_; }

    // ---- Training ---------------------------------------------------------------------------

    // A new behavior's training; its footer's "Back" picks the area again, keeping the training.
    void trainingBack();
    // The schedule step's start: stores the new behavior, keeps its pictures and ends its training.
    void startWatching();
    // Closes the running training and shows the behaviors page.
    void endTraining();
    // The footer's "Cancel" of a refine or draft training, after the leave question.
    void trainingCancel();
    // The footer's "Save" of a refine training and "Done" of a draft training.
    void trainingSave();
    // Opens the training of a stored behavior, or of its settings draft when `draft`, on its kept
    // snapshots and one taken now. Ignored while a training is open or being opened.
    void refineInstructions(const Behavior& behavior, bool draft);
    // The picker that "Back" opened, while it is open.
    AreaPicker* pickerAgain() const { return pickerAgain_.get(); }
    // The confirmed area of a new behavior opens its training, on the picker's picture (PNG; empty
    // when there is none).
    void areaChosen(BehaviorKind kind, const Project& project, const Area& area, const QByteArray& png);

    // ---- Behavior settings draft ------------------------------------------------------------

    // Copies the behavior into the settings draft, without its compiled rules, and shows its page.
    void openSettings(const Behavior& behavior);
    // The problems of the references in a behavior's instructions, judged under `name`.
    QStringList instructionProblems(const QString& text, const QString& name, const QUuid& behavior) const;
    // Writes the draft into its behavior and shows the behaviors page; refuses with a beep while
    // the instructions have reference problems.
    void saveSettings();
    // Lets the user draw the draft's area again; only the draft changes.
    void drawAgain();
    // Opens the settings page, returning to the page shown now when it is left.
    void openSettingsFromHere();

private:
    // What a training reaches of the program through this controller.
    TrainingServices trainingServices();
    // The behavior's kept snapshots that open with the store key, oldest first.
    QList<Shot> keptShots(const QUuid& behavior) const;
    // The picker of "Back" has finished, for the training it was opened for: with the area chosen
    // and its picture (PNG; empty when there is none), or with no area when cancelled.
    void pickedAgain(const std::weak_ptr<Training>& training, const NewBehavior& before,
        const std::optional<Area>& area, const QByteArray& png);

    // Activates the program and brings a window forward.
    static void bringForward(QWidget* window);

    // Act on for a behavior known to watch, once acting is known to be permitted.
    void switchOn(const QUuid& behavior);
    Detached takeCommand(QString text, Behavior behavior, ModelRef ref, Thinking thinking,
        std::function<void(const QString&, bool)> report);
    Detached startRun(
        Commands::Parsed command, Behavior behavior, ModelRef ref, std::function<void(const Said&)> finish);
    Detached repeat(Commands::Parsed command, Every every, qint64 fromMs, QUuid behavior, ModelRef ref,
        CancelToken token);

    // Declared in the order they are made, so each goes before what it was made over.
    std::unique_ptr<Store> store_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<UpdateController> updates_;
    std::unique_ptr<Compute> compute_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<ServerWatch> serverWatch_;
    std::unique_ptr<Mood> mood_;
    std::unique_ptr<Awake> awake_;
    Confirm confirm_;
    Tell tell_;
    IdHash<Reply*> mainReplies_;
    std::unique_ptr<FloatingWindows> floating_;
    std::unique_ptr<StopKey> stopKey_;
    std::unique_ptr<AreaOutlines> outlines_;
    std::unique_ptr<AreaPicker> picker_;
    std::unique_ptr<TrafficWindowController> trafficWindow_;
    std::unique_ptr<Records> records_;
    std::unique_ptr<Exploration> exploration_;
    std::unique_ptr<ExploreWindowController> exploreWindow_;
    std::unique_ptr<AreaPicker> pickerAgain_;
    // A refining training is being opened: its snapshot or its alert is under way.
    bool openingTraining_ = false;
    // Each goes away by itself once closed, and leaves the map as it closes.
    IdHash<QPointer<QWidget>> dataWindows_;
    QPointer<QWidget> flagsWindow_;
    IdHash<CancelToken> refineLoops_;
};

} // namespace tovanel

#pragma once

#include "base/sleep.h"
#include "compute/compute.h"
#include "engine/engine.h"
#include "fake_clock.h"
#include "model/app_model.h"
#include "run_on_loop.h"
#include "training/training.h"
#include "training/training_services.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace tovanel::testing {

// A model that answers from a script, one entry per request, and remembers every request. While
// `holding`, each request waits until `release` is cancelled or it is let go.
class ScriptedModel {
public:
    struct Request {
        QString asker;
        ModelRef model;
        Thinking thinking;
        QList<ChatTurn> turns;
        double seconds = 0;
        bool person = false;
        std::optional<double> temperature;
    };

    std::deque<Result<QString, ChatFailure>> script;
    QList<Request> requests;
    bool holding = false;
    CancelToken release;
    int letGo = 0;

    Engine::Ask ask(Clock& clock)
    {
        return [this, &clock](QString asker, ModelRef ref, Thinking thinking, QList<ChatTurn> turns,
                   double seconds, Turn turn, std::optional<double> temperature, CancelToken cancel) {
            requests.append({ asker, ref, thinking, turns, seconds, turn.isUser(), temperature });
            return respond(this, &clock, cancel);
        };
    }

    // The last user turn of the latest request.
    QString lastUserText() const
    {
        const QList<ChatTurn>& turns = requests.last().turns;
        for (qsizetype i = turns.size() - 1; i >= 0; --i)
            if (turns[i].role == ChatTurn::Role::user)
                return turns[i].text;
        return {};
    }

private:
    static QCoro::Task<Result<QString, ChatFailure>> respond(
        ScriptedModel* self, Clock* clock, CancelToken cancel)
    {
        if (self->holding) {
            const CancelToken wait = cancel.child();
            self->release.onCancel([wait] { wait.cancel(); });
            co_await sleepFor(*clock, 1'000'000'000, wait);
        }
        if (cancel.isCancelled()) {
            ++self->letGo;
            co_return ChatFailure::cancelled();
        }
        if (self->script.empty())
            co_return ChatFailure::unreachable(QStringLiteral("the script has ended"));
        Result<QString, ChatFailure> next = self->script.front();
        self->script.pop_front();
        co_return next;
    }
};

// A training that counts the calls of its rewriting, compiling and suggesting steps, and carries
// them out only when told to, so that a test of the conversation sees its own requests alone.
class CountingTraining : public Training {
public:
    using Training::Training;

    QList<bool> intoSentences;
    int compiles = 0;
    int suggestions = 0;
    bool runsSentences = false;
    bool runsCompile = false;
    bool runsSuggest = false;

    void putIntoSentences(bool clearsUntold) override
    {
        intoSentences.append(clearsUntold);
        if (runsSentences)
            Training::putIntoSentences(clearsUntold);
    }
    void compileInstructions() override
    {
        ++compiles;
        if (runsCompile)
            Training::compileInstructions();
    }
    void suggest() override
    {
        ++suggestions;
        if (runsSuggest)
            Training::suggest();
    }
};

inline Shot shot(char mark, bool sent = false)
{
    return Shot { QUuid::createUuid(), QByteArray(8, mark),
        QDateTime(QDate(2026, 1, 1), QTime(11, 0), Qt::UTC), sent };
}

// A model kept in memory, its engine on a fake clock, a scripted model and fakes of acting.
struct TrainingParts : ::testing::Test {
    FakeClock clock;
    AppModel model { nullptr };
    Compute compute { &model, clock };
    Engine engine { &model, &compute, clock };
    ScriptedModel fake;
    struct Told {
        QString text;
        QUuid behavior;
    };
    QList<Told> commands;
    TrainingServices::Report report;
    QList<QUuid> loopsEnded;
    QList<QStringList> questions;
    bool leaves = false;
    std::optional<Result<QImage, CaptureFailure>> picture;

    TrainingServices services()
    {
        TrainingServices s;
        s.model = &model;
        s.engine = &engine;
        s.compute = &compute;
        s.clock = &clock;
        s.ask = fake.ask(clock);
        s.doCommand = [this](const QString& text, const QUuid& behavior, TrainingServices::Report r) {
            commands.append({ text, behavior });
            report = std::move(r);
        };
        s.endLoop = [this](const QUuid& behavior) { loopsEnded.append(behavior); };
        s.confirm = [this](const QString& message, const QString& informative, const QString& stay,
                        const QString& leave) {
            questions.append({ message, informative, stay, leave });
            return leaves;
        };
        s.snapshot = [this](const Area&) -> Result<QImage, CaptureFailure> { return *picture; };
        return s;
    }

    std::shared_ptr<CountingTraining> make(
        Training::Mode mode, BehaviorKind kind, QString instructions = {}, QList<Shot> shots = {})
    {
        return std::make_shared<CountingTraining>(services(), mode, kind, QStringLiteral("Chat"), Area(),
            std::move(instructions), std::move(shots), std::nullopt, std::nullopt);
    }

    // A stored behavior of a new id in the project, which is made when it does not exist.
    Behavior store(Behavior behavior, const QString& projectName = QStringLiteral("Home"))
    {
        std::optional<QUuid> project;
        for (const Project& p : model.projects())
            if (p.name == projectName)
                project = p.id;
        if (!project) {
            const Project made = model.addProject();
            model.rename(made.id, projectName);
            project = made.id;
        }
        if (behavior.id.isNull())
            behavior.id = QUuid::createUuid();
        return *model.addBehavior(std::move(behavior), *project);
    }

    // Waits until the training's work, whatever it was, has ended.
    static void settle(const Training& training)
    {
        ASSERT_TRUE(spinUntil([&] { return !training.isWorking(); }));
    }

    // Sends a message and waits for all that follows from it.
    static void say(Training& training, const QString& text)
    {
        training.setInput(text);
        training.send();
        settle(training);
    }

    static QString answer(const QString& reply, const QString& question = {}, const QString& extra = {})
    {
        return QStringLiteral("{\"user\": \"tells\", \"reply\": \"%1\", \"question\": \"%2\"%3}")
            .arg(reply, question, extra.isEmpty() ? QString() : QStringLiteral(", ") + extra);
    }
};

} // namespace tovanel::testing

/*
 * Runs a real Exploration against a scripted host, so that tests can check what it asked, ran and
 * saved without a network. A request goes from the Exploration to FakeExploreHost::ask, which
 * records it and takes the next scripted answer; runs and saved instructions are recorded in the
 * same way. ExplorationFixture shares the host with the Exploration and adds shortcuts for filling
 * the model, scripting answers and reading turns. A test must call explore() before sending or
 * reading turns, and must script an answer before the message that needs it.
 */
#pragma once

#include "base/sleep.h"
#include "engine/engine.h"
#include "exploring/exploration.h"
#include "exploring/explore_host.h"
#include "exploring/records.h"
#include "fake_clock.h"
#include "model/app_model.h"
#include "store/store.h"
#include "store/symmetric_key.h"

#include "../client/client_fixture.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include "qt_printing.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovanel {

// The program around an exploration: a real model, engine and records on a fake clock, a model
// that answers from a script, and an acting path that writes down what it was handed.
class FakeExploreHost final : public ExploreHost {
public:
    // What one request carried, copied so it can be inspected after the request is over. The turn
    // is kept only as its number, and the cancel token is left out.
    struct Asked {
        QString asker;
        ModelRef ref;
        Thinking thinking;
        QList<ChatTurn> turns;
        double timeoutSeconds = 0;
        qint64 number = 0;
        std::optional<double> temperature;
    };
    struct Run {
        Commands::Parsed command;
        QUuid behavior;
        // Kept so that a test can end the run later, at the moment it chooses.
        std::function<void(const Said&)> finish;
    };

    explicit FakeExploreHost(bool withStore)
    {
        // Without a store the pointer stays null, and the model and records below are handed that
        // null. The store has to be made before them.
        if (withStore)
            store = std::make_unique<Store>(folder.path(), *SymmetricKey::random(), clock_);
        model_ = std::make_unique<AppModel>(store.get());
        engine_ = std::make_unique<Engine>(model_.get(), nullptr, clock_);
        engine_->setLooping(false);
        records_ = std::make_unique<Records>(store.get());
        provider = testing::providerAt(QStringLiteral("http://127.0.0.1:9"), ProviderAPI::openai);
        // The default refers to the provider by its id, so both are set together in one change.
        model_->changeSettings([this](Settings& settings) {
            settings.providers.append(provider);
            settings.refiningDefault = ModelRef { provider.id, QStringLiteral("m") };
        });
    }

    AppModel& model() override { return *model_; }
    Engine& engine() override { return *engine_; }
    Records& records() override { return *records_; }
    Clock& clock() override { return clock_; }

    QCoro::Task<Result<QString, ChatFailure>> ask(QString asker, ModelRef ref, Thinking thinking,
        QList<ChatTurn> turns, double timeoutSeconds, Turn turn, std::optional<double> temperature,
        CancelToken cancel) override
    {
        // Requests sent this way are not listed in asked and use up no scripted answer.
        if (forward)
            return forward(asker, ref, thinking, turns, timeoutSeconds, turn, temperature, cancel);
        // This function is not itself a coroutine, so the request is recorded and its answer taken
        // at the call, before any waiting. A request cancelled later has still used up its answer.
        asked.append(Asked { asker, ref, thinking, turns, timeoutSeconds, turn.number(), temperature });
        Result<QString, ChatFailure> answer = answers.isEmpty()
            ? Result<QString, ChatFailure>(ChatFailure::unreachable(QStringLiteral("no answer")))
            : answers.takeFirst();
        // The hold is passed by value: changing holdMs affects later requests, not one already
        // waiting.
        return answering(std::move(answer), holdMs, cancel);
    }
    qint64 nextSequence() override { return ++sequence; }
    bool mayAct() const override { return allowed; }
    void askForAccessibility() override { ++accessibilityAsks; }
    void runExploring(const Commands::Parsed& command, const Behavior& behavior,
        std::function<void(const Said&)> finish) override
    {
        // Recorded before finishing, so that code called by finish already finds the run in the
        // list.
        runs.append(Run { command, behavior.id, finish });
        if (outcome)
            finish(*outcome);
    }
    void saveInstructions(const QUuid& behavior, const QString& text) override
    {
        // Records the save and also applies it, so later reads of the model see the new
        // instructions.
        saved.append({ behavior, text });
        model_->updateBehavior(behavior, [&](Behavior& b) { b.instructions = text; });
    }

    // The answer, after `hold` on the fake clock when it is not 0; a cancelled wait gives up.
    QCoro::Task<Result<QString, ChatFailure>> answering(
        Result<QString, ChatFailure> answer, qint64 hold, CancelToken cancel)
    {
        // With no hold the coroutine never suspends and does not look at the cancel token, so the
        // answer is ready as soon as it is asked for.
        if (hold > 0) {
            const bool slept = co_await sleepFor(clock_, hold, cancel);
            if (!slept)
                co_return ChatFailure::cancelled();
        }
        co_return answer;
    }

    // The order of these members matters. They are destroyed from last to first, so the records,
    // engine and model go before the store and model they were given pointers to, and the folder
    // is deleted last.
    QTemporaryDir folder;
    FakeClock clock_;
    std::unique_ptr<Store> store;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Records> records_;
    Provider provider;

    // The script: each request takes the first answer; with none left it cannot reach the model.
    QList<Result<QString, ChatFailure>> answers;
    // How long each answer waits on the fake clock; a test must advance the clock for it to
    // arrive.
    qint64 holdMs = 0;
    QList<Asked> asked;
    qint64 sequence = 0;
    // When set, requests go there instead of the script.
    std::function<QCoro::Task<Result<QString, ChatFailure>>(
        QString, ModelRef, Thinking, QList<ChatTurn>, double, Turn, std::optional<double>, CancelToken)>
        forward;

    bool allowed = true;
    int accessibilityAsks = 0;
    QList<Run> runs;
    // When set, every run finishes at once with it; otherwise the test finishes them.
    std::optional<Said> outcome;
    QList<std::pair<QUuid, QString>> saved;
};

// Said made once in English, as the acting layer makes its outcomes.
inline Said said(const QString& english)
{
    return Said { english, english };
}

class ExplorationFixture : public ::testing::Test {
protected:
    explicit ExplorationFixture(bool withStore = false)
        : host(std::make_shared<FakeExploreHost>(withStore))
    {
    }

    AppModel& model() { return host->model(); }
    Engine& engine() { return host->engine(); }
    FakeClock& clock() { return host->clock_; }

    QUuid addProject(const QString& name)
    {
        const QUuid id = model().addProject().id;
        model().rename(id, name);
        return id;
    }

    QUuid addBehavior(const QUuid& project, const QString& name, bool watching = false,
        BehaviorKind kind = BehaviorKind::identification)
    {
        Behavior behavior;
        // A fresh id for each behavior lets a test add several with the same name.
        behavior.id = QUuid::createUuid();
        behavior.name = name;
        behavior.kind = kind;
        behavior.watching = watching;
        behavior.area.rect = QRectF(0, 0, 200, 100);
        return model().addBehavior(behavior, project)->id;
    }

    // A picture of the behavior taken `seconds` after the fake clock's start.
    void see(const QUuid& behavior, int seconds, const QByteArray& png = {})
    {
        // The default bytes are not a real image but differ by second, "png 5" for 5, so a test
        // can tell which picture was passed on.
        engine().keepLatestPicture(behavior,
            { png.isEmpty() ? QByteArray("png ") + QByteArray::number(seconds) : png, at(seconds) });
    }
    QDateTime at(int seconds) const
    {
        // Built from a fixed start in UTC, so the machine's time zone has no effect: at(90) is
        // 12:01:30.
        return QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC).addSecs(seconds);
    }

    Exploration& explore(const ExploreLevel& level)
    {
        // A second call replaces the Exploration and ends the earlier one, so references to that
        // one must not be used afterwards. The host, with its script and lists, carries over.
        exploration = std::make_unique<Exploration>(host, level);
        return *exploration;
    }

    // Scripts one answer.
    void script(const QString& json) { host->answers.append(Result<QString, ChatFailure>(json)); }
    void scriptReply(const QString& reply = QStringLiteral("I see it."))
    {
        // The reply is inserted without JSON escaping, so it must not contain quotes, backslashes
        // or line breaks.
        script(QStringLiteral(R"({"user": "other", "reply": "%1"})").arg(reply));
    }

    // The user message of the last request.
    const ChatTurn& lastMessage() const { return host->asked.last().turns.last(); }

    // Gives the texts in turn order, of one kind or, without an argument, of all kinds.
    QStringList texts(std::optional<ExploreTurn::Kind> kind = std::nullopt) const
    {
        QStringList out;
        for (const ExploreTurn& turn : exploration->turns()) {
            if (!kind || turn.kind == *kind)
                out.append(turn.text);
        }
        return out;
    }

    std::optional<ExploreTurn> lastOf(ExploreTurn::Kind kind) const
    {
        // Searches from the end, so the newest turn of that kind wins.
        for (qsizetype i = exploration->turns().size() - 1; i >= 0; --i) {
            if (exploration->turns()[i].kind == kind)
                return exploration->turns()[i];
        }
        return std::nullopt;
    }

    void sendText(const QString& text)
    {
        exploration->setInput(text);
        exploration->send();
    }

    std::shared_ptr<FakeExploreHost> host;
    std::unique_ptr<Exploration> exploration;
};

} // namespace tovanel

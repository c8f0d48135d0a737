#pragma once

#include "base/sleep.h"
#include "engine/engine.h"
#include "engine_fixture.h"
#include "fake_clock.h"
#include "model/behavior.h"
#include "qt_printing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <ostream>

namespace tovanel {

// Model answers for the engine's asks, one per ask in order, each after its own delay on the fake
// clock. A cancelled ask ends as Compute's does, `cancelled`.
class FakeAsk {
public:
    struct Answer {
        Result<QString, ChatFailure> result;
        qint64 afterMs = 0;
    };
    struct Call {
        QString asker;
        ModelRef ref;
        Thinking thinking = Thinking::none;
        QList<ChatTurn> turns;
        double timeoutSeconds = 0;
        Turn turn;
        std::optional<double> temperature;
    };

    explicit FakeAsk(FakeClock& clock)
        : clock_(clock)
    {
    }

    void answer(Result<QString, ChatFailure> result, qint64 afterMs = 0)
    {
        answers.append({ std::move(result), afterMs });
    }

    Engine::Ask fn()
    {
        return [this](QString asker, ModelRef ref, Thinking thinking, QList<ChatTurn> turns, double timeout,
                   Turn turn, std::optional<double> temperature, CancelToken cancel) {
            calls.append({ asker, ref, thinking, turns, timeout, turn, temperature });
            Answer next = answers.isEmpty()
                ? Answer { ChatFailure::unreachable(QStringLiteral("no answer scripted")), 0 }
                : answers.takeFirst();
            return reply(clock_, std::move(next), std::move(cancel));
        };
    }

    QList<Answer> answers;
    QList<Call> calls;

private:
    static QCoro::Task<Result<QString, ChatFailure>> reply(
        FakeClock& clock, Answer answer, CancelToken cancel)
    {
        if (answer.afterMs > 0) {
            const bool slept = co_await sleepFor(clock, answer.afterMs, cancel);
            if (!slept)
                co_return ChatFailure::cancelled();
        }
        co_return answer.result;
    }

    FakeClock& clock_;
};

// A reading answer in the shape the reading prompt asks for: one message object per text.
inline QString messages(const QStringList& originals)
{
    QJsonArray array;
    for (const QString& original : originals)
        array.append(QJsonObject { { QStringLiteral("name"), QStringLiteral("Ann") },
            { QStringLiteral("language"), QStringLiteral("French") },
            { QStringLiteral("original"), original }, { QStringLiteral("translation"), original.toUpper() },
            { QStringLiteral("rule"), QString() }, { QStringLiteral("group"), QString() } });
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// A find-objects answer that finds these objects, each in a box of its own: the i-th at x 100 + 200 i,
// in thousandths of the picture. No objects is "[]".
inline QString objects(const QList<std::pair<QString, int>>& found)
{
    QJsonArray array;
    for (qsizetype i = 0; i < found.size(); ++i) {
        const double x = 100 + 200 * double(i);
        array.append(QJsonObject { { QStringLiteral("name"), found.at(i).first },
            { QStringLiteral("box"), QJsonArray { x, 100, x + 100, 200 } },
            { QStringLiteral("point"), QJsonArray { x + 50, 150 } },
            { QStringLiteral("rule"), found.at(i).second } });
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Compiled instructions that record one yes/no flag of that name.
inline Compiled recording(const QString& flag)
{
    Compiled compiled;
    compiled.publishes = { FlagSpec { flag, FlagKind::yesNo, std::nullopt, QString() } };
    return compiled;
}

// Compiled instructions that read the flag of a behavior of the reader's own project.
inline Compiled readingOf(const QString& behavior, const QString& flag)
{
    Compiled compiled;
    compiled.reads = { FlagRead { std::nullopt, behavior, flag, false } };
    return compiled;
}

// Queues a picture for the behavior as a look does and sends it when it is due.
inline Signature sendPicture(Engine& engine, const QUuid& id, int band)
{
    const QImage image = picture(band);
    const Signature signature = *Signature::of(image);
    const std::shared_ptr<Watch> held = engine.watch(id);
    held->gate.noteSent(signature);
    engine.ready(*held, image, signature);
    engine.sendIfDue(id, held);
    return signature;
}

// Lets the engine read through the fakes; its loops run only when a test starts them.
inline void readThrough(Engine& engine, const Capture& capture, FakeAsk& ask)
{
    engine.setLooping(false);
    engine.setCapture(&capture);
    engine.setAsk(ask.fn());
}

} // namespace tovanel

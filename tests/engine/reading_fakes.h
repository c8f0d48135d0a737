#pragma once

#include "base/sleep.h"
#include "engine/engine.h"
#include "engine/identification_services.h"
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

// Identification of timed looks as the tests set it. A find-objects answer is written
// "name@rule;name@rule"; "nothing" finds nothing; anything else is not in the shape asked.
class FakeIdentification final : public IdentificationServices {
public:
    QList<QString> instructionsAsked;

    QString forTimed(const Compiled& compiled, int index) const override
    {
        return QStringLiteral("Rule 1: ") + compiled.rules.at(index).when;
    }
    QList<ChatTurn> identifierTurns(const QString& instructions, const QByteArray& png, const QStringList&,
        const QList<FlagSpec>&) const override
    {
        const_cast<FakeIdentification*>(this)->instructionsAsked.append(instructions);
        return { ChatTurn { ChatTurn::Role::system, instructions, {} },
            ChatTurn { ChatTurn::Role::user, QStringLiteral("Find the objects."), { png } } };
    }
    std::optional<QList<Found>> identifierParse(const QString& answer) const override
    {
        if (answer == QStringLiteral("nothing"))
            return QList<Found>();
        QList<Found> found;
        for (const QString& part : answer.split(u';')) {
            const QStringList fields = part.split(u'@');
            bool number = false;
            const int rule = fields.value(1).toInt(&number);
            if (fields.size() != 2 || !number)
                return std::nullopt;
            found.append(Found { fields.at(0), QRectF(100, 100, 50, 50), rule, QPointF(125, 125) });
        }
        return found;
    }
};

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
inline void readThrough(
    Engine& engine, const Capture& capture, FakeAsk& ask, FakeIdentification& identification)
{
    engine.setLooping(false);
    engine.setCapture(&capture);
    engine.setAsk(ask.fn());
    engine.setIdentification(&identification);
}

} // namespace tovanel

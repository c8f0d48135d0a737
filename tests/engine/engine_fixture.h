#pragma once

#include "capture/capture.h"
#include "engine/engine.h"
#include "fake_clock.h"
#include "fake_screen.h"
#include "model/app_model.h"
#include "platform/windows.h"

#include <QFile>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace tovanel {

// A watching behavior of a new id over the fake screen's 200 by 100 area.
inline Behavior watchingBehavior(const QString& name, BehaviorKind kind = BehaviorKind::translation)
{
    Behavior behavior;
    behavior.id = QUuid::createUuid();
    behavior.name = name;
    behavior.kind = kind;
    behavior.watching = true;
    behavior.area.rect = QRectF(0, 0, 200, 100);
    return behavior;
}

// A fake screen and clock, and an engine over a model kept in memory.
struct EngineParts {
    FakeClock clock;
    AppModel model { nullptr };
    FakeWindows windows;
    FakeCapturer capturer;
    Capture capture { windows, capturer };
    Engine engine { &model, nullptr, clock };
};

class EngineFixture : public ::testing::Test, protected EngineParts {
protected:
    EngineFixture()
    {
        project = model.addProject().id;
        engine.setCapture(&capture);
        engine.setTake(
            [this](QUuid id, std::shared_ptr<Watch>, Waiting snapshot, CancelToken) -> QCoro::Task<void> {
                taken.append({ id, snapshot.signature });
                co_return;
            });
        capturer.picture = picture(0);
    }

    QUuid add(bool watching, BehaviorKind kind = BehaviorKind::translation)
    {
        Behavior behavior;
        behavior.id = QUuid::createUuid();
        behavior.name = QStringLiteral("Chat");
        behavior.kind = kind;
        behavior.watching = watching;
        behavior.area.rect = QRectF(0, 0, 200, 100);
        return model.addBehavior(behavior, project)->id;
    }

    // One look, with the behavior as the loop would read it.
    void look(const QUuid& id, bool peeking = false)
    {
        const std::shared_ptr<Watch> watch = engine.watch(id);
        ASSERT_TRUE(watch);
        const std::optional<Behavior> behavior = model.behavior(id);
        ASSERT_TRUE(behavior);
        engine.followArea(*watch, *behavior);
        engine.look(id, watch, *behavior, peeking);
    }

    QUuid project;
    QList<std::pair<QUuid, Signature>> taken;
};

// The engine's lines of the debug trace kept in `data`: those that start with one of `names`.
inline QStringList engineTrace(const QString& data, const QStringList& names)
{
    QFile file(data + QStringLiteral("/debug/trace.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        // The log opens with a line of its own, and each line with its time.
        const QString text = line.section(QStringLiteral("  "), 1);
        for (const QString& name : names) {
            if (text.startsWith(name)) {
                lines.append(text);
                break;
            }
        }
    }
    return lines;
}

} // namespace tovanel

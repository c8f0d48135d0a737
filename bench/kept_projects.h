#pragma once

// The representative store of the benchmarks: 100 behaviors whose translation records hold 20,000
// lines in all, as the application holds them and as the "projects" document it writes; and one
// key to seal with. Texts are drawn from a small vocabulary with a fixed seed, so every run and
// every benchmark sees the same document.

#include "base/json.h"
#include "model/project.h"
#include "store/symmetric_key.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>
#include <QUuid>

namespace tovanel::bench {

constexpr int projectCount = 5;
constexpr int behaviorsPerProject = 20;
constexpr int linesPerBehavior = 200;

inline QString sentence(QRandomGenerator& rng, int words)
{
    static const QStringList vocabulary = { QStringLiteral("hello"), QStringLiteral("the"),
        QStringLiteral("meeting"), QStringLiteral("moved"), QStringLiteral("to"), QStringLiteral("Thursday"),
        QStringLiteral("afternoon"), QStringLiteral("could"), QStringLiteral("you"), QStringLiteral("send"),
        QStringLiteral("über"), QStringLiteral("größere"), QStringLiteral("report"), QStringLiteral("before"),
        QStringLiteral("noon"), QStringLiteral("thanks"), QStringLiteral("ça"), QStringLiteral("marche"),
        QStringLiteral("見ました") };
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            text += u' ';
        text += vocabulary.at(int(rng.bounded(vocabulary.size())));
    }
    return text;
}

inline Behavior keptBehavior(QRandomGenerator& rng, int index, int lines = linesPerBehavior)
{
    const QDateTime start(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    Behavior behavior;
    behavior.id = QUuid::createUuid();
    behavior.name = QStringLiteral("Behavior %1").arg(index);
    behavior.instructions = sentence(rng, 80);
    // Rules made from these words, as a store that has run for a while holds them.
    behavior.compiled = Compiled {};
    behavior.compiled->source = behavior.instructions;
    behavior.watching = index % 2 == 0;
    behavior.minSeconds = 2.0;
    behavior.maxSeconds = 10.0;
    for (int i = 0; i < lines; ++i) {
        Line line;
        line.id = QUuid::createUuid();
        line.name = QStringLiteral("Participant %1").arg(i % 7);
        line.language = i % 3 == 0 ? QStringLiteral("German") : QStringLiteral("English");
        line.original = sentence(rng, 6 + int(rng.bounded(14)));
        line.translation = sentence(rng, 6 + int(rng.bounded(14)));
        if (i % 2 == 0)
            line.group = QStringLiteral("Group %1").arg(i % 5);
        line.time = start.addSecs(qint64(i) * 37);
        behavior.record.lines.append(line);
    }
    behavior.record.languages = { QStringLiteral("German") };
    return behavior;
}

// A store of that shape, made as the representative one is.
inline QList<Project> projectsOfShape(int projects, int behaviorsEach, int linesEach)
{
    QRandomGenerator rng(7);
    QList<Project> all;
    for (int p = 0; p < projects; ++p) {
        Project project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Project %1").arg(p + 1);
        project.isOpen = p % 2 == 0;
        for (int b = 0; b < behaviorsEach; ++b)
            project.behaviors.append(keptBehavior(rng, p * behaviorsEach + b, linesEach));
        all.append(project);
    }
    return all;
}

inline const QList<Project>& keptProjects()
{
    static const QList<Project> list = projectsOfShape(projectCount, behaviorsPerProject, linesPerBehavior);
    return list;
}

// The "projects" document as the application writes it.
inline const QByteArray& encoded()
{
    static const QByteArray bytes = encodeJson(keptProjects());
    return bytes;
}

inline const SymmetricKey& benchKey()
{
    static const SymmetricKey key = *SymmetricKey::random();
    return key;
}

} // namespace tovanel::bench

// The "projects" document is spliced from bytes kept per behavior; whatever happened before, what
// is written must be byte for byte what encoding the whole list gives.

#include "base/json.h"
#include "model/app_model.h"
#include "model/projects_encoder.h"
#include "model_fixture.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using testing::Disk;

// Texts that stress the splice: quotes, backslashes, the very key the splice looks for, text that
// looks like JSON, characters outside the basic plane, controls and nothing at all.
const QStringList awkward { QStringLiteral("plain"), QStringLiteral("\"behaviors\":[]"),
    QStringLiteral("a\\"), QStringLiteral("],\"id\":\"x\""), QStringLiteral("größer 見ました 😀"),
    QStringLiteral("tab\there\nnew line"), QString(), QStringLiteral("{\"behaviors\":[{}]}") };

// The index comes from the seeded generator and a number from 0 to 999 is appended, so the result
// is never empty: the null entry of the list gives just digits, such as "417". Texts can repeat
// between behaviors, so nothing may rely on them being unique.
QString someText(QRandomGenerator& rng)
{
    return awkward.at(int(rng.bounded(awkward.size()))) + QString::number(rng.bounded(1000));
}

// The id comes from createUuid and not from rng, so a seed repeats the texts, times and choices of
// a run but not its ids.
Line someLine(QRandomGenerator& rng)
{
    Line line;
    line.id = QUuid::createUuid();
    line.name = someText(rng);
    line.language = rng.bounded(2) ? QStringLiteral("German") : QStringLiteral("English");
    line.original = someText(rng);
    line.translation = someText(rng);
    // About half of the lines get no group, so both the set and the unset optional are encoded.
    if (rng.bounded(2))
        line.group = someText(rng) + QStringLiteral("g");
    // Whole seconds in UTC, at most 99999 s (27 h 46 min 39 s) after the start, so the local time
    // zone plays no part in the bytes.
    line.time = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC).addSecs(qint64(rng.bounded(100000)));
    return line;
}

// Builds a behavior with a fresh id and random content. Callers that need a known name or a shared
// id overwrite the field afterwards.
Behavior someBehavior(QRandomGenerator& rng)
{
    Behavior behavior;
    behavior.id = QUuid::createUuid();
    behavior.name = someText(rng);
    behavior.instructions = someText(rng);
    behavior.watching = rng.bounded(2) == 1;
    behavior.minSeconds = 0.5 * double(rng.bounded(20));
    // A third has no finite binary or decimal form, so the kept bytes and the full encode must
    // agree on every printed digit of a long fraction.
    behavior.maxSeconds = behavior.minSeconds + 1.0 / 3.0;
    if (rng.bounded(3) == 0)
        behavior.floating = FloatingPlace { true, QRectF(1.25, -3, 400, 300.5), false };
    // Gives 0 to 5 lines, so a behavior with an empty record turns up too.
    const int lines = int(rng.bounded(6));
    for (int i = 0; i < lines; ++i)
        behavior.record.lines.append(someLine(rng));
    return behavior;
}

// One random change of a behavior, the kind a reading or a person makes.
void changeSomehow(Behavior& behavior, QRandomGenerator& rng)
{
    // The id is left alone in every case, because revisions are kept under it. A call may also
    // change nothing: there may be no line to remove, or no floating place to reset. The encoder
    // test raises the revision even then and expects one behavior to be encoded.
    switch (rng.bounded(6)) {
    case 0:
        behavior.record.lines.append(someLine(rng));
        break;
    case 1:
        if (!behavior.record.lines.isEmpty())
            behavior.record.lines.removeFirst();
        break;
    case 2:
        behavior.name = someText(rng);
        break;
    case 3:
        behavior.watching = !behavior.watching;
        break;
    case 4:
        behavior.instructions = someText(rng);
        break;
    default:
        behavior.floating.reset();
        break;
    }
}

// ---- The encoder alone ------------------------------------------------------------------------

class SplicedBytes : public ::testing::TestWithParam<quint32> { };

// Keeps a plain list of projects and a map of revisions side by side, changes one thing per step,
// and compares the spliced result with a fresh encodeJson of the same list. The count of newly
// encoded behaviors is checked as well, since an encoder that kept nothing would also give the
// right bytes.
TEST_P(SplicedBytes, EqualAFullEncodeAfterEveryRandomChange)
{
    QRandomGenerator rng(GetParam());
    QList<Project> projects;
    for (int p = 0; p < 4; ++p) {
        Project project;
        project.id = QUuid::createUuid();
        project.name = someText(rng);
        project.isOpen = p % 2 == 0;
        // The last project starts with no behaviors at all.
        for (int b = 0; p < 3 && b < 4; ++b)
            project.behaviors.append(someBehavior(rng));
        projects.append(project);
    }

    // One encoder serves all 300 steps, so bytes kept in an early step can still be in use many
    // changes later.
    ProjectsEncoder encoder;
    // Maps a behavior's id to its revision. It starts empty, so the first encode meets behaviors
    // that have no entry, and they stay without one until they are changed.
    ProjectsEncoder::Revisions revisions;
    // Raised before each use and shared by all behaviors, so no revision number is given out
    // twice.
    quint64 revision = 0;
    ASSERT_EQ(encoder.encode(projects, revisions), encodeJson(projects));
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const int p = int(rng.bounded(projects.size()));
        QList<Behavior>& behaviors = projects[p].behaviors;
        // How many behaviors the next encode has to encode afresh: 1 when one was added or
        // changed, 0 when only a project's own fields, the order or the membership changed.
        int anew = 0;
        // Values 0 to 4 have a case each and 5 to 9 fall to the default, so about half of the
        // steps change a behavior.
        switch (rng.bounded(10)) {
        case 0:
            projects[p].name = someText(rng);
            break;
        case 1:
            projects[p].isOpen = !projects[p].isOpen;
            break;
        case 2: {
            const Behavior added = someBehavior(rng);
            behaviors.append(added);
            revisions.insert(added.id, ++revision);
            anew = 1;
            break;
        }
        case 3:
            // The removed behavior's entry stays in revisions, and the remaining ones have to come
            // from kept bytes although their positions shift.
            if (!behaviors.isEmpty())
                behaviors.removeAt(qsizetype(rng.bounded(int(behaviors.size()))));
            break;
        case 4:
            // Moves the first behavior to the end. With fewer than two there is no order to
            // change.
            if (behaviors.size() > 1)
                behaviors.move(0, behaviors.size() - 1);
            break;
        default:
            if (!behaviors.isEmpty()) {
                // A reference into the list, so the change lands in projects itself; the revision
                // is raised right after it, which is how the encoder learns that its kept bytes
                // are stale.
                Behavior& changed = behaviors[qsizetype(rng.bounded(int(behaviors.size())))];
                changeSomehow(changed, rng);
                revisions.insert(changed.id, ++revision);
                anew = 1;
            }
            break;
        }
        // Fatal, because after one wrong result the later steps would only repeat the failure; the
        // trace names the step.
        ASSERT_EQ(encoder.encode(projects, revisions), encodeJson(projects));
        // The rest came from the kept bytes.
        EXPECT_EQ(encoder.lastEncodedCount(), anew);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SplicedBytes, ::testing::Values(1u, 7u, 42u, 2026u));

// A damaged document may hold one id twice; each copy is a behavior of its own, whichever of them
// changes or goes.
TEST(SplicedBytesAtTheEdges, BehaviorsUnderOneIdAreNeverTakenForEachOther)
{
    QRandomGenerator rng(5);
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Twins");
    const Behavior first = someBehavior(rng);
    Behavior second = someBehavior(rng);
    second.id = first.id;
    // The twins sit at positions 0 and 2 with another behavior between them.
    project.behaviors = { first, someBehavior(rng), second };
    QList<Project> projects { project };
    ProjectsEncoder encoder;
    ProjectsEncoder::Revisions revisions;
    ASSERT_EQ(encoder.encode(projects, revisions), encodeJson(projects));

    projects[0].behaviors[2].name = QStringLiteral("Second, renamed");
    // Both twins share this one entry, so the new revision alone cannot tell which copy was
    // renamed.
    revisions.insert(first.id, 1);
    ASSERT_EQ(encoder.encode(projects, revisions), encodeJson(projects));

    // The second copy is now the only one under that id, at the same revision.
    projects[0].behaviors.removeFirst();
    ASSERT_EQ(encoder.encode(projects, revisions), encodeJson(projects));
    // Nothing changed since the call before, so this one must be served wholly from kept bytes.
    // The count is checked only here, as the call right after the removal may have to encode
    // again.
    ASSERT_EQ(encoder.encode(projects, revisions), encodeJson(projects));
    EXPECT_EQ(encoder.lastEncodedCount(), 0);
}

TEST(SplicedBytesAtTheEdges, NoProjectsAndEmptyProjectsAreWrittenAsAWholeEncode)
{
    ProjectsEncoder encoder;
    EXPECT_EQ(encoder.encode({}, {}), encodeJson(QList<Project> {}));
    Project empty;
    empty.id = QUuid::createUuid();
    // The name reads like the key and the empty list that the project also has, so the splice must
    // not land inside the name.
    empty.name = QStringLiteral("\"behaviors\":[]");
    // The same project twice, id included, so two empty lists have to be placed in one document.
    const QList<Project> one { empty, empty };
    EXPECT_EQ(encoder.encode(one, {}), encodeJson(one));
}

// ---- Through the model, as saved --------------------------------------------------------------

class ModelSavedBytes : public ::testing::TestWithParam<quint32> { };

// Every public operation that changes projects, in random order; after each, what reaches the disk
// is the whole encode of the model's projects.
TEST_P(ModelSavedBytes, EqualAFullEncodeAfterRandomOperations)
{
    QRandomGenerator rng(GetParam());
    // Declared before the model, so it is destroyed after it and is still there while the model
    // goes away.
    Disk disk;
    {
        QList<Project> kept;
        for (int p = 0; p < 3; ++p) {
            Project project;
            project.id = QUuid::createUuid();
            project.name = QStringLiteral("Project %1").arg(p);
            for (int b = 0; b < 3; ++b) {
                Behavior behavior = someBehavior(rng);
                // Plain names replace the random ones at the start; they repeat across projects,
                // so "Behavior 0" exists three times.
                behavior.name = QStringLiteral("Behavior %1").arg(b);
                project.behaviors.append(behavior);
            }
            kept.append(project);
        }
        disk.keep(kept);
    }
    const std::unique_ptr<AppModel> model = disk.open();
    // Returns a copy of the id, or nullopt once removals have left no behavior; the cases below
    // then skip their step.
    const auto anyBehavior = [&]() -> std::optional<QUuid> {
        const QList<Behavior> all = model->allBehaviors();
        if (all.isEmpty())
            return std::nullopt;
        return all.at(qsizetype(rng.bounded(int(all.size())))).id;
    };
    const auto anyProject = [&]() -> std::optional<QUuid> {
        if (model->projects().isEmpty())
            return std::nullopt;
        return model->projects().at(qsizetype(rng.bounded(int(model->projects().size())))).id;
    };
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        // Both are drawn anew in every step, since an id from an earlier step may have been
        // removed by now.
        const auto behavior = anyBehavior();
        const auto project = anyProject();
        switch (rng.bounded(11)) {
        case 0:
            if (behavior)
                model->updateBehavior(*behavior, [&rng](Behavior& b) { changeSomehow(b, rng); });
            break;
        case 1:
            if (behavior)
                model->setWatching(*behavior, rng.bounded(2) == 1);
            break;
        case 2:
            if (behavior)
                model->renameBehavior(*behavior, someText(rng) + QStringLiteral("n"));
            break;
        case 3:
            if (project)
                model->rename(*project, someText(rng) + QStringLiteral("p"));
            break;
        case 4:
            if (project)
                model->toggleOpen(*project);
            break;
        case 5:
            if (project)
                model->addBehavior(someBehavior(rng), *project);
            break;
        case 6:
            // The extra draw makes removals rare: 1 in 33 steps here, about 6 in a run of 200, and
            // 1 in 66 for whole projects, so the model is not soon emptied.
            if (behavior && rng.bounded(3) == 0)
                model->removeBehavior(*behavior);
            break;
        case 7:
            if (rng.bounded(4) == 0)
                model->addProject();
            break;
        case 8:
            if (project && rng.bounded(6) == 0)
                model->removeProject(*project);
            break;
        case 9:
            if (behavior) {
                // A copy, so the group handed to deleteGroup does not refer into the record that
                // the call is changing.
                const auto lines = model->behavior(behavior)->record.lines;
                if (!lines.isEmpty() && lines.first().group)
                    model->deleteGroup(*lines.first().group, *behavior);
            }
            break;
        default:
            // Instructions that name another behavior, so that renames carry into them.
            if (behavior && project) {
                const QString named = model->behavior(behavior)->name;
                model->updateBehavior(*behavior, [&](Behavior& b) {
                    b.instructions = QStringLiteral("When {{") + named + QStringLiteral("}} changes");
                });
            }
            break;
        }
        // Before the first write there are no bytes to compare. From then on every step is
        // compared, also one that did nothing, so the last bytes written must still match the
        // model.
        if (disk.written().contains(QStringLiteral("projects")))
            ASSERT_EQ(disk.lastBytes(QStringLiteral("projects")), encodeJson(model->projects()));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ModelSavedBytes, ::testing::Values(3u, 11u, 99u));

} // namespace
} // namespace tovanel

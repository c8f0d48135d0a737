/*
 * Pins the exact wording in which a training shows what was compiled from its instructions, and
 * checks that a command's report may arrive after its training is gone. Most tests fill a Compiled
 * by hand, make a training on a stored behavior and compare the text as a whole. Flags that are
 * read are looked up among the stored behaviors, so what has been stored before the text is asked
 * for, and in which project, changes the outcome.
 */
#include "training_fixture.h"

#include "rules/step.h"

namespace tovanel::testing {
namespace {

using Mode = Training::Mode;

// The name goes into the rule's condition, so several rules made this way can be told apart by
// their descriptions.
Rule clicking(const QString& what)
{
    Rule rule;
    rule.when = what + QStringLiteral(" shows");
    rule.steps = { Step::click(ClickKind::left) };
    return rule;
}

// Without gives, the listing shows the flag and its kind but no dash and explanation.
FlagSpec flag(const QString& name, FlagKind kind, const QString& gives = {})
{
    FlagSpec spec;
    spec.name = name;
    spec.kind = kind;
    spec.gives = gives;
    return spec;
}

Behavior named(const QString& name)
{
    Behavior behavior;
    behavior.name = name;
    return behavior;
}

FlagRead reading(const QString& behavior, const QString& flagName)
{
    FlagRead read;
    read.behavior = behavior;
    read.flag = flagName;
    return read;
}

class CompiledTextTest : public TrainingParts {
protected:
    // The stored copy is kept because its id is what the trainings below are made with.
    CompiledTextTest() { me = store(named(QStringLiteral("Game"))); }

    // Makes a new training on each call, so nothing carries over between two texts. The kind is
    // passed apart from the stored behavior, which lets one behavior be shown both ways.
    QString text(BehaviorKind kind, const Compiled& compiled)
    {
        return make(Mode::refine(me.id), kind)->compiledText(compiled);
    }

    Behavior me;
};

// Only an identification behavior gets the "No rules." line. The closing sentence belongs to a
// form that holds nothing: with a flag to read, as in a later test, it is absent.
TEST_F(CompiledTextTest, AnEmptyFormSaysItMakesNothing)
{
    EXPECT_EQ(text(BehaviorKind::identification, {}),
        QStringLiteral("COMPILED\nNo rules.\nIt makes no rules and no flags."));
    EXPECT_EQ(
        text(BehaviorKind::translation, {}), QStringLiteral("COMPILED\nIt makes no rules and no flags."));
}

TEST_F(CompiledTextTest, ATranslationBehaviorShowsNoRulesEvenWhenTheFormHoldsSome)
{
    Compiled compiled;
    compiled.rules = { clicking(QStringLiteral("OK")) };
    // Just the heading remains: the rule is not shown, but since the form is not empty, the
    // sentence about making nothing is left out too.
    EXPECT_EQ(text(BehaviorKind::translation, compiled), QStringLiteral("COMPILED"));
}

TEST_F(CompiledTextTest, ListsRulesFlagsWhatWasNotMadeAndWhatTheSentencesLost)
{
    Compiled compiled;
    // Ten rules bring the numbering to two digits, which shows that shorter numbers are not padded
    // to match.
    for (int i = 1; i <= 10; ++i)
        compiled.rules.append(clicking(QStringLiteral("Button %1").arg(i)));
    FlagSpec size = flag(QStringLiteral("size"), FlagKind::object);
    size.details = QList<FlagSpec::Detail> { { QStringLiteral("w"), true }, { QStringLiteral("h"), true } };
    compiled.publishes
        = { flag(QStringLiteral("open"), FlagKind::yesNo, QStringLiteral("whether the door is open")), size };
    compiled.reads = { reading(QStringLiteral("Door"), QStringLiteral("locked")) };
    compiled.notUsed = { QStringLiteral("Be nice.") };
    compiled.lost = { QStringLiteral("{{Door}}.{{locked}}"), QStringLiteral("{{bell}}") };

    const QStringList lines = text(BehaviorKind::identification, compiled).split(u'\n');
    // One heading, one "Rules:" line, ten rules and seven lines after them make 19. The ASSERT
    // keeps the indexing below within the list.
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines[0], QStringLiteral("COMPILED"));
    EXPECT_EQ(lines[1], QStringLiteral("Rules:"));
    EXPECT_EQ(lines[2], QStringLiteral("  1. ") + compiled.rules[0].description());
    EXPECT_EQ(lines[11], QStringLiteral("  10. ") + compiled.rules[9].description());
    // Everything from index 12 on is compared at once, so the order of the sections is pinned
    // along with their wording.
    EXPECT_EQ(lines.mid(12),
        (QStringList { QStringLiteral("It records:"),
            QStringLiteral("  {{open}} (yes/no) — whether the door is open"),
            QStringLiteral("  {{size}} (object: w, h)"), QStringLiteral("It reads:"),
            QStringLiteral("  {{Door}}.{{locked}} — waiting: not there yet"),
            QStringLiteral("Not made or not used: Be nice."),
            QStringLiteral(
                "The sentences lost {{Door}}.{{locked}}, {{bell}}, so the instructions run as written.") }));
}

TEST_F(CompiledTextTest, AReadFlagShowsItsKindOnceAPublisherRecordsIt)
{
    Compiled compiled;
    compiled.reads = { reading(QStringLiteral("Door"), QStringLiteral("locked")) };
    // One training is kept over both texts, to show that what it says follows the store.
    const std::shared_ptr<CountingTraining> training
        = make(Mode::refine(me.id), BehaviorKind::identification);
    EXPECT_EQ(training->compiledText(compiled),
        QStringLiteral("COMPILED\nNo rules.\nIt reads:\n  {{Door}}.{{locked}} — waiting: not there yet"));

    Behavior door;
    door.name = QStringLiteral("Door");
    // An empty Compiled is put in first, so that the arrow on the next line has a value to write
    // to.
    door.compiled = Compiled();
    door.compiled->publishes = { flag(QStringLiteral("locked"), FlagKind::number) };
    store(door);
    // The same training now finds the flag, so the lookup happens on each call and not once when
    // the training is made.
    EXPECT_EQ(training->compiledText(compiled),
        QStringLiteral("COMPILED\nNo rules.\nIt reads:\n  {{Door}}.{{locked}} (number)"));

    // Seen from another project, the same name means another behavior that does not exist there.
    Behavior elsewhere = store(named(QStringLiteral("Bell")), QStringLiteral("Office"));
    EXPECT_EQ(make(Mode::draft(elsewhere.id), BehaviorKind::identification)->compiledText(compiled),
        QStringLiteral("COMPILED\nNo rules.\nIt reads:\n  {{Door}}.{{locked}} — waiting: not there yet"));
}

using CommandReportTest = TrainingParts;

TEST_F(CommandReportTest, AReportForATrainingThatIsGoneChangesNothing)
{
    const Behavior game = store(named(QStringLiteral("Game")));
    auto training = make(Mode::refine(game.id), BehaviorKind::identification);
    training->command(QStringLiteral("press F5"), game.id);
    // The report callback is filled in when the training hands its command on. Without it there
    // would be nothing to call below.
    ASSERT_TRUE(report);
    // Gives up the test's hold on the training while the callback lives on.
    training.reset();
    report(QStringLiteral("Done: press F5"), false);
    // With the training released there is no state to compare: the test passes if the call above
    // returned without a crash.
    SUCCEED();
}

} // namespace
} // namespace tovanel::testing

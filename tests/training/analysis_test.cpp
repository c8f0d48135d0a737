/*
 * Runs the suggestions and analyses that a training asks of the model beside its chat, with a
 * scripted model answering in place of a real one. A test lines up answers in `fake.script`, makes
 * a training, triggers a request, lets the event loop run until the work is done, and then
 * compares the recorded `fake.requests` with the turns and state left in the training. The script
 * is used up in order, so its entries must stand in the order in which the requests are made. The
 * `AnalysisTexts` tests need no model: they check how results are put into words.
 */
#include "training_fixture.h"

#include "compute/picture.h"
#include "qt_printing.h"
#include "training/prompts.h"

#include <QImage>

namespace tovanel::testing {
namespace {

using Mode = Training::Mode;
using Kind = TrainTurn::Kind;

// A shot whose picture decodes.
Shot pictured(QRgb colour = qRgb(200, 30, 30))
{
    // The bytes must be a real PNG: analyze() asks nothing for a shot that does not decode, as
    // `shot('a')` shows further down.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    // The id is new for each shot while the time is fixed, so tests can tell by the id which shot
    // an analysis looked at.
    return Shot { QUuid::createUuid(), *Picture::png(image),
        QDateTime(QDate(2026, 1, 1), QTime(11, 0), Qt::UTC), false };
}

// Instructions of an identification behavior that read another behavior's flag.
const QString bellRule = QStringLiteral("When a bell appears and {{Chat}}.{{unread}} is yes, click it.");
// The compile answer scripted for `bellRule`. The condition on the other behavior's flag stands
// apart under "requires", and "when" keeps just what is to be seen in the picture.
const QString bellCompiled = QStringLiteral(
    R"({"descriptions": ["A bell is yellow."], "rules": [{"when": "a bell appears", "requires": [{"ref": "{{Chat}}.{{unread}}", "test": "yes"}], "steps": ["click it"]}]})");

class SideRequestTest : public TrainingParts {
protected:
    // Requests made through the engine go to the scripted model from here on, which is what fills
    // `fake.requests`.
    SideRequestTest() { engine.setAsk(fake.ask(clock)); }

    // Makes a training that refines an existing translation behavior and asks for suggestions.
    std::shared_ptr<CountingTraining> suggesting(QList<Shot> shots = {})
    {
        auto training = make(Mode::refine(QUuid::createUuid()), BehaviorKind::translation,
            QStringLiteral("- a"), std::move(shots));
        // With this on, an answered message is followed by a suggestion request that takes a
        // script entry of its own. The analysis tests call make() directly and script answers to
        // their messages alone.
        training->runsSuggest = true;
        return training;
    }
};

// ---- Suggestions ----------------------------------------------------------------------------------

TEST_F(SideRequestTest, aSuggestionIsOneNewSentenceWithoutItsQuotes)
{
    struct Case {
        QString answer;
        std::optional<QString> offered;
    };
    // In the first case the outer spaces go, then the curly quote in front, then both the straight
    // and the curly quote behind. An answer that is null, blank, nothing but quotes or longer than
    // one line offers nothing.
    const QList<Case> cases {
        { QStringLiteral("  \u201CBlue rows belong to others.\"\u201D \n"),
            QStringLiteral("Blue rows belong to others.") },
        { QString(), std::nullopt },
        { QStringLiteral(" \n\t"), std::nullopt },
        { QStringLiteral("\"\""), std::nullopt },
        { QStringLiteral("Grey rows are mine.\nBlue ones are not."), std::nullopt },
        // Said before in other words.
        { QStringLiteral("The grey messages are mine."), std::nullopt },
    };
    // A new training for each case keeps an earlier suggestion or message from deciding the next
    // result.
    for (const Case& c : cases) {
        const auto training = suggesting();
        fake.script = { answer(QStringLiteral("ok")), c.answer };
        say(*training, QStringLiteral("grey messages are mine"));
        // An empty script shows that both the message and the suggestion were answered. Waiting
        // for a suggestion to appear would not work, since all cases but the first expect none.
        ASSERT_TRUE(spinUntil([&] { return fake.script.empty(); }));
        EXPECT_EQ(training->suggestion(), c.offered) << c.answer.toStdString();
        // The two turns are the message and its answer: a suggestion adds no turn, whether it is
        // offered or dropped.
        EXPECT_EQ(training->turns().size(), 2);
    }
}

TEST_F(SideRequestTest, theSuggestionAsksTheLightestLevelWithItsNewestPictureWithinAMinute)
{
    const auto training = suggesting({ pictured() });
    fake.script = { answer(QStringLiteral("ok")), QStringLiteral("Blue rows are theirs.") };
    // A high level is chosen for the chat to show that the suggestion does not take it over.
    training->chooseRefining(model.settings().refiningDefault, Thinking::high);
    say(*training, QStringLiteral("grey messages are mine"));
    ASSERT_EQ(fake.requests.size(), 2);
    // Request 0 is the message itself and request 1 the suggestion that follows its answer.
    const ScriptedModel::Request& asked = fake.requests[1];
    EXPECT_EQ(asked.asker, QStringLiteral("Chat (training)"));
    EXPECT_EQ(asked.thinking, Thinking::none);
    EXPECT_EQ(asked.seconds, 60);
    EXPECT_TRUE(asked.person);
    EXPECT_EQ(asked.temperature, 0.2);
    ASSERT_EQ(asked.turns.size(), 2);
    EXPECT_EQ(asked.turns[0].text,
        Prompts::suggestionSystem(
            QStringLiteral("- a"), { QStringLiteral("grey messages are mine") }, QStringLiteral("English")));
    EXPECT_EQ(asked.turns[1].text, QStringLiteral("What should I tell it next?"));
    EXPECT_EQ(asked.turns[1].images, QList<QByteArray> { training->shots()[0].png });
    EXPECT_EQ(training->suggestion(), QStringLiteral("Blue rows are theirs."));

    // Anthropic's lightest level is low; a model that only switches thinking on or off asks it off.
    model.changeSettings([](Settings& s) { s.providers[0].api = ProviderAPI::anthropic; });
    training->suggest();
    EXPECT_EQ(fake.requests.last().thinking, Thinking::low);
    // The provider is still set to Anthropic here, so this also shows that the on/off switch of
    // the model goes before the provider's lightest level.
    model.changeSettings([](Settings& s) { s.providers[0].models[0].onOff = true; });
    training->suggest();
    EXPECT_EQ(fake.requests.last().thinking, Thinking::off);
}

TEST_F(SideRequestTest, noSuggestionWhileTheUserTypesOrWaitsForAnAnswer)
{
    // Typed before the answer came: nothing is asked.
    const auto typing = suggesting();
    typing->setInput(QStringLiteral("bl"));
    typing->suggest();
    EXPECT_TRUE(fake.requests.isEmpty());
    EXPECT_FALSE(typing->suggesting().has_value());

    // Typed, or sent another message, while it was asked: it is not offered.
    for (const bool sends : { false, true }) {
        const auto training = suggesting();
        fake.holding = true;
        // The token was cancelled at the end of the previous round to let the answer go, so
        // holding again needs a fresh one.
        fake.release = CancelToken();
        training->suggest();
        if (sends) {
            // The suggestion was asked first, so its answer stands before the answer to the
            // message. The script can be filled this late because the request is still held.
            fake.script = { QStringLiteral("Blue rows are theirs."), answer(QStringLiteral("ok")) };
            training->setInput(QStringLiteral("hello"));
            training->send();
        } else {
            fake.script = { QStringLiteral("Blue rows are theirs.") };
            training->setInput(QStringLiteral("b"));
        }
        fake.holding = false;
        fake.release.cancel();
        ASSERT_TRUE(spinUntil([&] { return fake.script.empty(); }));
        // An empty script means that the answers were taken, not that the training has dealt with
        // them. Without this pass over the event loop the check for no suggestion could succeed
        // too early.
        QCoreApplication::processEvents();
        if (sends) {
            // The answer to the message may or may not have arrived by now. Either is fine, as
            // long as the message was really sent.
            EXPECT_TRUE(training->busy() || training->turns().last().kind == Kind::model);
        }
        EXPECT_EQ(training->suggestion(), std::nullopt) << sends;
    }
}

// ---- AI: Analyze for translation behaviors ---------------------------------------------------------

TEST_F(SideRequestTest, aTranslationAnalysisReadsTheShownShotWithTheLast40KeptMessages)
{
    Behavior chat;
    chat.name = QStringLiteral("Chat");
    // With 100 messages kept and 40 sent, the first to go along is 61, and 60 is the newest one
    // left out.
    for (int i = 1; i <= 100; ++i) {
        Line line;
        line.original = QStringLiteral("message %1").arg(i);
        chat.record.lines.append(line);
    }
    // The training refers to the behavior by id, so it must be stored before the training is made.
    chat = store(chat);
    const auto training
        = make(Mode::refine(chat.id), BehaviorKind::translation, QStringLiteral("- a"), { pictured() });
    fake.script = {
        QStringLiteral(
            R"({"messages": [{"name": "Ana", "language": "Spanish", "original": "Hola", "translation": "Hello", "group": "Friends"}, {"name": "", "language": "English", "original": "Hi", "translation": "Hi"}]})")
    };
    training->analyze();
    settle(*training);

    ASSERT_EQ(fake.requests.size(), 1);
    const ScriptedModel::Request& asked = fake.requests[0];
    EXPECT_EQ(asked.asker, QStringLiteral("Chat (AI: Analyze)"));
    EXPECT_EQ(asked.model, *model.settings().behaviorsDefault);
    EXPECT_EQ(
        asked.seconds, model.settings().thinking(model.settings().behaviorsDefault, false).refiningSeconds());
    EXPECT_EQ(asked.temperature, 0.2);
    EXPECT_TRUE(asked.person);
    // The texts of all turns are joined so that the checks do not depend on which turn carries the
    // kept messages.
    QString sent;
    for (const ChatTurn& turn : asked.turns)
        sent += turn.text;
    EXPECT_FALSE(sent.contains(QStringLiteral("- message 60 →")));
    // This guards the comparison below: a missing message 61 would give -1, which is less than any
    // position found.
    EXPECT_GE(sent.indexOf(QStringLiteral("- message 61 →")), 0);
    EXPECT_LT(
        sent.indexOf(QStringLiteral("- message 61 →")), sent.indexOf(QStringLiteral("- message 100 →")));
    EXPECT_EQ(asked.turns.last().images, QList<QByteArray> { training->shots()[0].png });

    ASSERT_EQ(training->turns().size(), 1);
    EXPECT_EQ(training->turns()[0].kind, Kind::analyze);
    // An empty name becomes "(no writer)", and a missing group is left out. "Hi" equals its
    // translation, so it is written once without an arrow, unlike "Hola → Hello".
    EXPECT_EQ(training->turns()[0].text,
        QStringLiteral("Ana · Spanish · group Friends\n  Hola → Hello\n(no writer) · English\n  Hi"));
    EXPECT_EQ(training->pendingAnalysis(), training->turns()[0].text);
    EXPECT_FALSE(training->analyzing());

    // The analysis goes with the next message once.
    fake.script = { answer(QStringLiteral("ok")), answer(QStringLiteral("ok")) };
    say(*training, QStringLiteral("look"));
    EXPECT_TRUE(fake.lastUserText().contains(QStringLiteral(
        "look\n\n(What Tovanel read from the snapshot under the instructions as they stand:\nAna")));
    // The first message used the analysis up, so the second must go without it.
    say(*training, QStringLiteral("again"));
    EXPECT_FALSE(fake.lastUserText().contains(QStringLiteral("Hola")));
}

TEST_F(SideRequestTest, aCancelledMessageKeepsTheAnalysisForTheNextOne)
{
    const auto training = make(
        Mode::refine(QUuid::createUuid()), BehaviorKind::translation, QStringLiteral("- a"), { pictured() });
    fake.script = { QStringLiteral(R"({"messages": []})") };
    training->analyze();
    settle(*training);
    ASSERT_EQ(training->pendingAnalysis(), QStringLiteral("Nothing read."));

    // Holding the answer keeps the message under way, so that it can be cancelled before anything
    // comes back.
    fake.holding = true;
    training->setInput(QStringLiteral("look"));
    training->send();
    ASSERT_TRUE(training->busy());
    // Sending takes the pending analysis along at once. Cancelling has to put back both the
    // analysis and the typed text, and to remove the turn of the message, or the user would lose
    // them.
    EXPECT_EQ(training->pendingAnalysis(), std::nullopt);
    training->waits().cancel(training->waits().list().first().id);
    EXPECT_EQ(training->pendingAnalysis(), QStringLiteral("Nothing read."));
    EXPECT_EQ(training->input(), QStringLiteral("look"));
    ASSERT_EQ(training->turns().size(), 1);
    EXPECT_EQ(training->turns()[0].kind, Kind::analyze);

    fake.holding = false;
    fake.script = { answer(QStringLiteral("ok")) };
    // No input is set again: what is sent is the text that the cancel restored.
    training->send();
    settle(*training);
    EXPECT_TRUE(fake.lastUserText().contains(QStringLiteral("(What Tovanel read from the snapshot")));
}

TEST_F(SideRequestTest, aTranslationAnalysisOfNothingAFailureOrAnUnreadableAnswer)
{
    const auto training = make(Mode::fresh(), BehaviorKind::translation, {}, { pictured() });
    fake.script = { QStringLiteral(R"({"messages": []})") };
    training->analyze();
    settle(*training);
    EXPECT_EQ(training->turns().last().text, QStringLiteral("Nothing read."));
    EXPECT_EQ(training->pendingAnalysis(), QStringLiteral("Nothing read."));

    // One entry for each of the next two analyses: prose instead of JSON, then a failed request.
    // The prose is shown as an analysis turn with the raw answer, the failure as a note.
    fake.script = { QStringLiteral("I see a chat."), ChatFailure::timedOut() };
    training->analyze();
    settle(*training);
    EXPECT_EQ(training->turns().last().text,
        QStringLiteral("The answer was not in the shape asked:\nI see a chat."));
    EXPECT_EQ(training->turns().last().kind, Kind::analyze);
    training->analyze();
    settle(*training);
    EXPECT_EQ(training->turns().last().text,
        QStringLiteral("AI: Analyze did not answer: No answer before the time limit"));
    EXPECT_EQ(training->turns().last().kind, Kind::noteWith(true));
    // Brought into view as a finding is.
    EXPECT_TRUE(training->turns().last().asked);
    // Neither the unreadable answer nor the failure replaces the pending result, which is still
    // that of the first analysis.
    EXPECT_EQ(training->pendingAnalysis(), QStringLiteral("Nothing read."));
    // Three analyses made three requests, so a bad answer or a failure is not asked again.
    EXPECT_EQ(fake.requests.size(), 3);
}

TEST_F(SideRequestTest, analyzeDoesNothingWhileWorkingOrWithoutAPictureOrModel)
{
    const auto busy = make(Mode::fresh(), BehaviorKind::translation, {}, { pictured() });
    busy->setUpdating(true);
    busy->analyze();
    // This training has a shot whose bytes are no picture, while the one after it has no shot at
    // all.
    const auto undecodable = make(Mode::fresh(), BehaviorKind::translation, {}, { shot('a') });
    undecodable->analyze();
    const auto none = make(Mode::fresh(), BehaviorKind::translation);
    none->analyze();
    for (const auto& training : { busy, undecodable, none })
        EXPECT_FALSE(training->analyzing());
    // The model is removed only after the first three, so that each of them refuses for its own
    // reason while a model is still set.
    model.changeSettings([](Settings& s) { s.behaviorsDefault.reset(); });
    const auto unmodelled = make(Mode::fresh(), BehaviorKind::translation, {}, { pictured() });
    unmodelled->analyze();
    EXPECT_FALSE(unmodelled->analyzing());
    EXPECT_TRUE(fake.requests.isEmpty());
}

TEST(AnalysisTexts, aReadMessageAndThePublishedFlags)
{
    ReadLine line;
    line.language = QStringLiteral("German");
    line.original = QStringLiteral("Hallo");
    // The translation equals the original, so the text appears once, without an arrow.
    line.translation = QStringLiteral("Hallo");
    line.rule = QStringLiteral("- greetings");
    EXPECT_EQ(Training::describe(line), QStringLiteral("(no writer) · German · rule: - greetings\n  Hallo"));

    // Without specs nothing is listed, even though the answer holds a value.
    EXPECT_TRUE(Training::publishedText(QJsonObject { { QStringLiteral("alarm"), true } }, {}).isEmpty());
    const QList<FlagSpec> specs { FlagSpec { QStringLiteral("alarm"), FlagKind::yesNo, std::nullopt, {} },
        FlagSpec { QStringLiteral("count"), FlagKind::number, std::nullopt, {} } };
    // "Alarm" in the answer matches the spec "alarm" despite the capital, and the spelling of the
    // spec is shown. The answer has no "count", which is reported as not read instead of being
    // left out.
    EXPECT_EQ(Training::publishedText(QJsonObject { { QStringLiteral("Alarm"), true } }, specs),
        (QStringList { QStringLiteral("It would publish:"), QStringLiteral("  alarm: yes"),
            QStringLiteral("  count: not read") }));
}

// ---- AI: Analyze for identification behaviors --------------------------------------------------------

TEST_F(SideRequestTest, anIdentificationAnalysisCompilesOnceForTwoLooksAndHoldsAnUnreadFlag)
{
    const auto training = make(Mode::fresh(), BehaviorKind::identification, bellRule, { pictured() });
    const QString found = QStringLiteral(
        R"({"objects": [{"name": "bell", "box": [100, 100, 200, 200], "rule": 1}, {"name": "cloud", "box": [300, 300, 400, 400], "rule": 0}]})");
    // Three answers serve two analyses: one compile and two looks. The second analysis reuses the
    // compiled rules, as the instructions have not changed since.
    fake.script = { bellCompiled, found, found };
    training->analyze();
    settle(*training);
    training->analyze();
    settle(*training);

    ASSERT_EQ(fake.requests.size(), 3);
    EXPECT_EQ(fake.requests[0].asker, QStringLiteral("Chat (training)"));
    EXPECT_EQ(fake.requests[1].asker, QStringLiteral("Chat (AI: Analyze)"));
    // Both looks send the same turns, so the result of the first does not find its way into the
    // second.
    EXPECT_EQ(fake.requests[1].turns, fake.requests[2].turns);
    ASSERT_TRUE(training->compiled());
    EXPECT_EQ(training->compiled()->source, bellRule);
    EXPECT_FALSE(training->lastCompile().has_value());

    ASSERT_EQ(training->turns().size(), 2);
    const QStringList lines = training->turns()[1].text.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << training->turns()[1].text.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("bell · rule 1 · would ")));
    // Nothing supplies a value for the other behavior's flag here, so the line names the condition
    // that holds the rule back.
    const QString held = QStringLiteral(" · held: only if {{Chat}}.{{unread}} is yes");
    EXPECT_TRUE(lines[0].endsWith(held)) << lines[0].toStdString();
    // Rules are counted from 1 in the answer, and 0 means that no rule fits the object.
    EXPECT_EQ(lines[1], QStringLiteral("cloud · no rule"));
    ASSERT_TRUE(training->analysis());
    EXPECT_EQ(training->analysis()->shot, training->shots()[0].id);
    // The object without a rule is kept among those found as well.
    EXPECT_EQ(training->analysis()->found.size(), 2);
    EXPECT_EQ(training->pendingAnalysis(), training->turns()[1].text);
}

TEST_F(SideRequestTest, anIdentificationAnalysisOfFlagsOnly)
{
    const QString records = QStringLiteral("Record in {{alarm}} whether a bell rings.");
    const auto training = make(Mode::fresh(), BehaviorKind::identification, records, { pictured() });
    fake.script = {
        QStringLiteral(
            R"({"descriptions": [], "records": [{"flag": "alarm", "kind": "yes/no", "records": "a bell rings"}], "rules": []})"),
        QStringLiteral(R"({"flags": {"alarm": true}})")
    };
    training->analyze();
    settle(*training);
    ASSERT_EQ(fake.requests.size(), 2);
    ASSERT_TRUE(training->compiled());
    EXPECT_TRUE(training->compiled()->rules.isEmpty());
    EXPECT_EQ(training->turns().last().text, QStringLiteral("It would publish:\n  alarm: yes"));
    // With no objects to look for there is still an analysis, tied to its shot and with an empty
    // list, rather than none.
    EXPECT_EQ(training->analysis(), (Training::Analysis { training->shots()[0].id, {} }));
}

TEST_F(SideRequestTest, withoutARefiningModelAnIdentificationAnalysisDoesNothing)
{
    const auto training = make(Mode::fresh(), BehaviorKind::identification, bellRule, { pictured() });
    Compiled compiled;
    // The source equals the instructions, so no compile would be due. The analysis still does
    // nothing once the refining model is gone.
    compiled.source = bellRule;
    training->setCompiled(compiled);
    model.changeSettings([](Settings& s) { s.refiningDefault.reset(); });
    training->analyze();
    EXPECT_FALSE(training->analyzing());
    EXPECT_TRUE(training->turns().isEmpty());
    EXPECT_TRUE(fake.requests.isEmpty());
}

TEST_F(SideRequestTest, blankInstructionsAreLookedAtWithoutACompile)
{
    const auto training
        = make(Mode::fresh(), BehaviorKind::identification, QStringLiteral(" "), { pictured() });
    // One answer is enough, for the look alone: a single space counts as blank, so no compile
    // comes before it and `compiled()` stays empty.
    fake.script = { QStringLiteral(R"({"objects": []})") };
    training->analyze();
    settle(*training);
    ASSERT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(fake.requests[0].asker, QStringLiteral("Chat (AI: Analyze)"));
    EXPECT_EQ(training->turns().last().text, QStringLiteral("Nothing found."));
    EXPECT_EQ(training->compiled(), std::nullopt);
}

TEST(AnalysisTexts, aFoundObjectWithItsRule)
{
    Compiled compiled;
    Rule clicks;
    clicks.steps = { Step::click(Step::Click::left) };
    // Rule 1 has a step and rule 2 has none, which leaves 3 as a number past the end of the list.
    compiled.rules = { clicks, Rule() };
    const auto found = [](int rule) {
        return Found { QStringLiteral("bell"), QRectF(0, 0, 10, 10), rule, {} };
    };
    EXPECT_EQ(Training::describe(found(0), compiled), QStringLiteral("bell · no rule"));
    // A number past the end, like a missing compile in the next check, gives the bare rule number
    // without saying what it would do.
    EXPECT_EQ(Training::describe(found(3), compiled), QStringLiteral("bell · rule 3"));
    EXPECT_EQ(Training::describe(found(1), std::nullopt), QStringLiteral("bell · rule 1"));
    // Rule 2 exists but has no steps, so it says "would nothing", unlike rule 3, which is not
    // there at all.
    EXPECT_EQ(Training::describe(found(2), compiled), QStringLiteral("bell · rule 2 · would nothing"));
    EXPECT_TRUE(Training::describe(found(1), compiled).startsWith(QStringLiteral("bell · rule 1 · would ")));
}

} // namespace
} // namespace tovanel::testing

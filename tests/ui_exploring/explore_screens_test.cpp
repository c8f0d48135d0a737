/*
 * Builds the exploring window in several states and hands each to keepScreenshot(), checking
 * little more than that the expected rows are there. SetUp makes a project with two watched views,
 * three records and a two-turn conversation that ends in a proposal, and each test takes it
 * further from there. Model answers come from a script, so each has to be queued before the
 * message that asks for it is sent. Tests that need another level drop the view and call show()
 * again.
 */
#include "explore_view_fixture.h"

#include "screenshots.h"
#include "ui/exploring/explore_left.h"
#include "ui/theme.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QTest>

namespace tovanel {

namespace {

// A picture standing for another program's window: a title strip and a few lines of text.
QByteArray windowPicture(const QColor& strip, const QStringList& lines)
{
    // The drawing is made at run time, so no image file is needed. Line baselines start at 80 and
    // lie 44 pixels apart, which leaves room for five lines, the fifth at 256, in a picture 300
    // pixels high.
    QImage image(480, 300, QImage::Format_RGB32);
    image.fill(QColor(236, 236, 236));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 480, 40), strip);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(22);
    painter.setFont(font);
    int y = 80;
    for (const QString& line : lines) {
        painter.drawText(20, y, line);
        y += 44;
    }
    // The painter has to let go of the image before it is saved, so that the drawing is complete.
    painter.end();
    QByteArray png;
    // The buffer writes straight into png, which therefore holds the encoded file once save() has
    // run.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

class ExploreScreens : public ExploreViewFixture {
protected:
    // The order matters. Projects and pictures come first so the view has them when it is built;
    // show() then makes the exploration that the records, switches and messages go to.
    void SetUp() override
    {
        chats = addProject(QStringLiteral("Chats"));
        reader = addBehavior(chats, QStringLiteral("Reader"), true);
        writer = addBehavior(chats, QStringLiteral("Writer"));
        see(reader, 10,
            windowPicture(
                QColor(70, 110, 200), { QStringLiteral("Ann: are you there?"), QStringLiteral("Bo: yes") }));
        see(writer, 20,
            windowPicture(
                QColor(60, 160, 90), { QStringLiteral("Type a message"), QStringLiteral("[Send]") }));
        show(ExploreLevel::project(chats));
        exploration->saveRecord(
            { QStringLiteral("index.md"), QStringLiteral("plan.md: what to learn\nnames.md: who is who") });
        exploration->saveRecord({ QStringLiteral("plan.md"),
            QStringLiteral("1. Find the Send button\n2. Learn the names\n3. Ask about the blue strip") });
        exploration->saveRecord({ QStringLiteral("names.md"), QStringLiteral("Ann\nBo\nCy\nDee") });
        exploration->setAct(true);
        exploration->setSelfImprove(true);
        script(QStringLiteral(
            R"({"reply": "Reader shows a chat between Ann and Bo; Writer holds the box where a message is typed.", "question": "Is Writer the window you answer in?"})"));
        // Answered by the script queued just before, whose question the next message replies to.
        // The second scripted answer carries the proposal that is left open for the picture.
        sendText(QStringLiteral("What do you see?"));
        script(QStringLiteral(
            R"({"reply": "Then the button at the bottom right sends it.", "propose": {"view": "Writer", "steps": ["scroll down"], "why": "to see the whole box"}})"));
        sendText(QStringLiteral("Yes, I answer in Writer."));
        settle();
    }

    QUuid chats;
    QUuid reader;
    QUuid writer;
};

TEST_F(ExploreScreens, TheWindowWithTwoViewsThreeRecordsAndAProposal)
{
    ASSERT_EQ(view->left()->viewRows().size(), 2);
    ASSERT_EQ(view->left()->recordRows().size(), 3);
    testing::keepScreenshot(view.get(), QStringLiteral("exploring-window"));
}

TEST_F(ExploreScreens, TheWindowWithATurnUnderWay)
{
    // The hold is counted on the fake clock, which moves when a test advances it. After 12 of the
    // 60 seconds the turn is still waiting, so the scripted reply stays out of the picture.
    host->holdMs = 60000;
    scriptReply(QStringLiteral("Never shown."));
    sendText(QStringLiteral("Which one is the Send button?"));
    ASSERT_TRUE(exploration->busy());
    clock().advanceMs(12000);
    settle();
    testing::keepScreenshot(view.get(), QStringLiteral("exploring-working"));
}

// Pictures of the exploring window to be looked at; nothing in them is checked.
class ExploreScreenshots : public ExploreScreens { };

TEST_F(ExploreScreenshots, AFailedTurnNamesTheServerAndOffersSettings)
{
    // A failure goes into the queue where a scripted answer would stand, so the next message meets
    // a refused connection.
    host->answers.append(ChatFailure::unreachable(NetworkFault::refused));
    sendText(QStringLiteral("Which one is the Send button?"));
    settle();
    testing::keepScreenshot(view.get(), QStringLiteral("exploring-failed-turn"));
}

TEST_F(ExploreScreenshots, TheRecordEditorInPlaceOfTheConversation)
{
    exploration->setEditing(exploration->records()[1]);
    settle();
    testing::keepScreenshot(view.get(), QStringLiteral("exploring-record-editor"));
}

TEST_F(ExploreScreens, ABehaviorWithItsProjectAndAnAnsweredProposal)
{
    // show() changes the exploration before it replaces the view, and the old view was built on a
    // raw pointer to the old exploration. Dropping it first keeps the two from overlapping.
    view.reset();
    show(ExploreLevel::behavior(reader));
    exploration->widen(true);
    exploration->setAct(true);
    script(QStringLiteral(
        R"({"reply": "The list is cut off at the bottom.", "propose": {"view": "Reader", "steps": ["scroll down"], "why": "to read the newest message"}})"));
    sendText(QStringLiteral("What is under Bo's answer?"));
    // What acting reports and what the model says afterwards are both prepared before the loop
    // answers the proposal with yes, because that answer sets the action going.
    host->outcome = said(QStringLiteral("Done: scrolled down in Reader."));
    scriptReply(QStringLiteral("Now the newest message shows: Cy joined."));
    for (const ExploreTurn& turn : exploration->turns()) {
        if (turn.kind == ExploreTurn::Kind::proposal)
            exploration->answer(turn.id, true);
    }
    settle();
    ASSERT_EQ(view->left()->viewRows().size(), 2);
    testing::keepScreenshot(view.get(), QStringLiteral("exploring-behavior"));
}

// With a second Reader in project Home, the bare name "Reader" in the first script fits two views.
// The second script uses the longer form "Home / Reader", which is also what the row in the left
// column must show.
TEST_F(ExploreScreens, TheWholeSystemWithTwoViewsOfOneName)
{
    const QUuid home = addProject(QStringLiteral("Home"));
    const QUuid homeChat = addBehavior(home, QStringLiteral("Reader"), true);
    see(homeChat, 30,
        windowPicture(
            QColor(200, 120, 60), { QStringLiteral("Mum: dinner at 7?"), QStringLiteral("Me: ok") }));
    view.reset();
    show(ExploreLevel::system());
    exploration->setAct(true);
    script(QStringLiteral(R"({"user": "orders", "do": {"view": "Reader", "steps": ["scroll down"]}})"));
    sendText(QStringLiteral("Scroll the reader down"));
    script(QStringLiteral(
        R"({"reply": "Two views read chats.", "propose": {"view": "Home / Reader", "steps": ["scroll down"], "why": "to see the newest message"}})"));
    sendText(QStringLiteral("Which one, then?"));
    settle();
    ASSERT_EQ(view->left()->viewRows().size(), 3);
    EXPECT_EQ(view->left()->viewRows()[2]->findChild<QLabel*>(QStringLiteral("name"))->text(),
        QStringLiteral("Home / Reader"));
    testing::keepScreenshot(view.get(), QStringLiteral("exploring-system-shared-name"));
}

} // namespace tovanel

#include "compute/picture.h"
#include "compute/traffic_log.h"
#include "ui/traffic/traffic_detail.h"
#include "ui/traffic/traffic_view.h"
#include "ui/traffic/traffic_window_controller.h"

#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QSettings>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// A PNG that decodes, of the given size and colour.
QByteArray realPng(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return *Picture::png(image);
}

// The first 24 bytes of a PNG header naming a size: readable for its size, not decodable.
QByteArray headerOnly(quint32 width, quint32 height)
{
    QByteArray data(24, '\0');
    qToBigEndian(width, data.data() + 16);
    qToBigEndian(height, data.data() + 20);
    return data;
}

TrafficEntry request(const QString& asker, QList<ChatTurn> turns = {})
{
    TrafficEntry entry;
    entry.id = QUuid::createUuid();
    entry.when = QDateTime(QDate(2026, 3, 10), QTime(14, 5, 9), Qt::UTC);
    entry.asker = asker;
    entry.providerName = QStringLiteral("Cloud");
    entry.address = QStringLiteral("https://api.example.org");
    entry.api = ProviderAPI::anthropic;
    entry.model = QStringLiteral("claude-x");
    entry.thinking = Thinking::high;
    entry.turns = std::move(turns);
    entry.outcome = QStringLiteral("waiting");
    return entry;
}

ChatTurn turn(ChatTurn::Role role, const QString& text, QList<QByteArray> images = {})
{
    ChatTurn made;
    made.role = role;
    made.text = text;
    made.images = std::move(images);
    return made;
}

// ---- The detail text --------------------------------------------------------------------------

TEST(TrafficDetailTest, WithoutAnEntryInvitesAChoice)
{
    EXPECT_EQ(TrafficDetail::text(std::nullopt), QStringLiteral("Choose a request to see it."));
}

TEST(TrafficDetailTest, ARequestUnderWayEndsWithAnEmptyBack)
{
    const TrafficEntry entry = request(
        QStringLiteral("Inbox reading"), { turn(ChatTurn::Role::system, QStringLiteral("Read it.")) });
    EXPECT_EQ(TrafficDetail::text(entry),
        QStringLiteral(
            "14:05:09  Inbox reading  \u00B7  claude-x  \u00B7  https://api.example.org  \u00B7  Anthropic"
            "  \u00B7  thinking High  \u00B7  \u2026  \u00B7  waiting\n\n"
            "SENT\n-- system\nRead it.\n\nBACK\n"));
}

TEST(TrafficDetailTest, NumbersPicturesAcrossTurnsAndNotesTheSmallerSentSize)
{
    TrafficEntry entry = request(QStringLiteral("a"),
        { turn(ChatTurn::Role::user, QStringLiteral("two"), { headerOnly(2880, 1800), headerOnly(100, 50) }),
            turn(ChatTurn::Role::assistant, QStringLiteral("ok")),
            turn(ChatTurn::Role::user, QStringLiteral("one"),
                { QByteArray("short"), headerOnly(1920, 1080) }) });
    entry.seconds = 2.345;
    entry.outcome = QStringLiteral("answered");
    entry.back = QStringLiteral("the answer");

    const QString text = TrafficDetail::text(entry);
    EXPECT_TRUE(text.contains(QStringLiteral("\u00B7  2.3 s  \u00B7  answered\n\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("-- user  [picture 1: 2880 x 1800, sent smaller, 1920 x 1200]"
                                             "  [picture 2: 100 x 50]\ntwo\n\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("-- assistant\nok\n\n")));
    // Data too short to give a size has no bracket but still uses up its number.
    EXPECT_TRUE(text.contains(QStringLiteral("-- user  [picture 4: 1920 x 1080]\none\n\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("BACK\nthe answer")));
    EXPECT_EQ(TrafficDetail::images(entry).size(), 4);
}

// ---- The view ---------------------------------------------------------------------------------

class TrafficViewTest : public ::testing::Test {
protected:
    TrafficViewTest()
        : view(&log, nullptr, [this](const QByteArray& data) {
            decoded.append(data);
            return QImage::fromData(data);
        })
    {
    }

    TrafficLog log;
    QList<QByteArray> decoded;
    TrafficView view;
};

TEST_F(TrafficViewTest, AnEmptyLogShowsNothingChosen)
{
    EXPECT_EQ(view.countText(),
        QStringLiteral(
            "0 of the last 200 requests to the AI, newest first - this run only, never written anywhere."));
    EXPECT_EQ(view.list()->model()->rowCount(), 0);
    EXPECT_EQ(view.detailText(), QStringLiteral("Choose a request to see it."));
    EXPECT_EQ(view.pictureText(), QStringLiteral("No picture"));
    EXPECT_FALSE(view.canGoBack());
    EXPECT_FALSE(view.canGoForward());
    EXPECT_TRUE(decoded.isEmpty());
}

TEST_F(TrafficViewTest, FollowsTheLogNewestFirst)
{
    const TrafficEntry first = request(QStringLiteral("first"));
    const TrafficEntry second = request(QStringLiteral("second"));
    log.add(first);
    log.add(second);
    EXPECT_EQ(view.list()->model()->rowCount(), 2);
    EXPECT_TRUE(view.countText().startsWith(QStringLiteral("2 of the last 200")));

    view.choose(first.id);
    EXPECT_TRUE(view.detailText().contains(QStringLiteral("first")));
    log.finish(first.id, 1.0, QStringLiteral("done and dusted"));
    EXPECT_TRUE(view.detailText().endsWith(QStringLiteral("BACK\ndone and dusted")));
}

TEST_F(TrafficViewTest, AClickOnARowChoosesItsRequest)
{
    const TrafficEntry older = request(QStringLiteral("older"));
    const TrafficEntry newer = request(QStringLiteral("newer"));
    log.add(older);
    log.add(newer);
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QRect second = view.list()->visualRect(view.list()->model()->index(1, 0));
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(view.selected(), older.id);
}

TEST_F(TrafficViewTest, DecodesOnlyThePictureShown)
{
    const QByteArray a = realPng(40, 20, Qt::red);
    const QByteArray b = realPng(30, 30, Qt::green);
    const QByteArray c = realPng(20, 40, Qt::blue);
    const QByteArray other = realPng(10, 10, Qt::white);
    const TrafficEntry withThree = request(QStringLiteral("three"),
        { turn(ChatTurn::Role::user, QStringLiteral("x"), { a, b }),
            turn(ChatTurn::Role::user, QStringLiteral("y"), { c }) });
    const TrafficEntry withOne
        = request(QStringLiteral("one"), { turn(ChatTurn::Role::user, QStringLiteral("z"), { other }) });
    log.add(withThree);
    log.add(withOne);
    // Nothing chosen, nothing decoded, however many pictures the log holds.
    EXPECT_TRUE(decoded.isEmpty());

    view.choose(withThree.id);
    EXPECT_EQ(decoded, QList<QByteArray> { a });
    EXPECT_EQ(view.shownImage().size(), QSize(40, 20));
    EXPECT_EQ(view.pictureText(), QStringLiteral("Picture 1 of 3"));
    EXPECT_FALSE(view.canGoBack());
    EXPECT_TRUE(view.canGoForward());

    view.nextPicture();
    view.nextPicture();
    EXPECT_EQ(view.pictureText(), QStringLiteral("Picture 3 of 3"));
    EXPECT_TRUE(view.canGoBack());
    EXPECT_FALSE(view.canGoForward());
    EXPECT_EQ(view.shownImage().size(), QSize(20, 40));
    view.nextPicture();
    EXPECT_EQ(view.picture(), 2);

    // A change of the log that leaves the shown picture alone decodes nothing again.
    log.add(request(QStringLiteral("more")));
    EXPECT_EQ(decoded, (QList<QByteArray> { a, b, c }));

    // Choosing another request shows its first picture.
    view.choose(withOne.id);
    EXPECT_EQ(view.picture(), 0);
    EXPECT_EQ(decoded, (QList<QByteArray> { a, b, c, other }));
    EXPECT_EQ(view.shownImage().size(), QSize(10, 10));
}

TEST_F(TrafficViewTest, PictureDataThatDoesNotDecodeLeavesTheAreaEmptyButIsCounted)
{
    const TrafficEntry entry = request(QStringLiteral("x"),
        { turn(ChatTurn::Role::user, QStringLiteral("x"), { headerOnly(2880, 1800), realPng(5, 5) }) });
    log.add(entry);
    view.choose(entry.id);
    EXPECT_TRUE(view.shownImage().isNull());
    EXPECT_EQ(view.pictureText(), QStringLiteral("Picture 1 of 2"));
    view.nextPicture();
    EXPECT_FALSE(view.shownImage().isNull());
}

TEST_F(TrafficViewTest, AChosenEntryThatLeavesTheLogShowsNothingAndKeepsNoPicture)
{
    const TrafficEntry entry = request(
        QStringLiteral("x"), { turn(ChatTurn::Role::user, QStringLiteral("x"), { realPng(8, 8) }) });
    log.add(entry);
    view.choose(entry.id);
    ASSERT_FALSE(view.shownImage().isNull());
    for (int i = 0; i < TrafficLog::capacity; ++i)
        log.add(request(QStringLiteral("filler")));
    EXPECT_EQ(view.selected(), entry.id);
    EXPECT_EQ(view.detailText(), QStringLiteral("Choose a request to see it."));
    EXPECT_EQ(view.pictureText(), QStringLiteral("No picture"));
    EXPECT_TRUE(view.shownImage().isNull());
}

TEST_F(TrafficViewTest, TheWindowIsKeptWhenClosedWithWhatWasChosen)
{
    TrafficLog traffic;
    const TrafficEntry entry = request(QStringLiteral("kept"));
    traffic.add(entry);
    TrafficWindowController controller(&traffic);
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("Traffic - Tovanel"));
    EXPECT_EQ(controller.window()->minimumSize(), QSize(700, 480));
    controller.showWindow();
    controller.view()->choose(entry.id);
    controller.window()->close();
    ASSERT_NE(controller.window(), nullptr);
    controller.showWindow();
    EXPECT_EQ(controller.view()->selected(), entry.id);
}

TEST_F(TrafficViewTest, TheWindowsFrameIsKeptForTheNextRun)
{
    TrafficLog traffic;
    QRect placed;
    {
        TrafficWindowController first(&traffic);
        first.showWindow();
        first.window()->setGeometry(QRect(40, 50, 820, 600));
        placed = first.window()->geometry();
        first.window()->close();
    }
    QSettings frames(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tovanel"), QStringLiteral("Tovanel"));
    EXPECT_FALSE(frames.value(TrafficWindowController::frameKey).toByteArray().isEmpty());

    TrafficWindowController second(&traffic);
    EXPECT_EQ(second.window()->size(), placed.size());
}

} // namespace
} // namespace tovanel

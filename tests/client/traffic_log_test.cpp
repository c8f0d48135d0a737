/*
 * Exercises a log of chat exchanges that keeps the newest entry first; an entry is added while
 * waiting and finished later, by its id, with an answer or a failure. Three limits cut the log
 * back: a count of entries, a byte budget for pictures, which strips old entries but keeps them,
 * and a byte budget for texts, which drops old entries whole. The tests tell entries apart by the
 * asker, which holds the number each was made with.
 */
#include "compute/traffic_log.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TrafficEntry entry(int number, qsizetype pictureBytes = 0)
{
    TrafficEntry entry;
    entry.id = QUuid::createUuid();
    entry.asker = QString::number(number);
    entry.outcome = "waiting";
    ChatTurn turn { ChatTurn::Role::user, "q", {} };
    // The picture is a plain run of bytes, as just its size matters here; with zero bytes the list
    // stays empty instead of holding an empty picture.
    if (pictureBytes > 0)
        turn.images.append(QByteArray(pictureBytes, char(number)));
    entry.turns = { turn };
    return entry;
}

TEST(TrafficLog, keepsTheNewest200)
{
    TrafficLog log;
    for (int i = 1; i <= 201; ++i)
        log.add(entry(i));
    ASSERT_EQ(log.entries().size(), 200);
    // Of 201 entries only number 1 is gone, so the list runs from 201 down to 2.
    EXPECT_EQ(log.entries().first().asker, "201");
    EXPECT_EQ(log.entries().last().asker, "2");
}

TEST(TrafficLog, finishAnswerAndFailure)
{
    TrafficLog log;
    const TrafficEntry a = entry(1);
    const TrafficEntry b = entry(2);
    log.add(a);
    log.add(b);
    // Made after both adds, so that it counts only the two finishes.
    QSignalSpy changed(&log, &TrafficLog::entriesChanged);
    log.finish(a.id, 1.5, QStringLiteral("hi"));
    log.finish(b.id, 0.5, ChatFailure::refused(401, "no"));
    EXPECT_EQ(changed.count(), 2);
    const TrafficEntry done = *log.entry(a.id);
    EXPECT_EQ(done.seconds, 1.5);
    EXPECT_EQ(done.outcome, "answered");
    EXPECT_EQ(done.back, "hi");
    EXPECT_FALSE(done.failed);
    const TrafficEntry failed = *log.entry(b.id);
    EXPECT_EQ(failed.outcome, "refused");
    EXPECT_TRUE(failed.failed);
    // For a failure the text that came back is its detail, status included, while the outcome is a
    // single word.
    EXPECT_EQ(failed.back, "HTTP 401: no");
}

TEST(TrafficLog, finishOfAnUnknownIdChangesNothing)
{
    TrafficLog log;
    log.add(entry(1));
    const QList<TrafficEntry> before = log.entries();
    QSignalSpy changed(&log, &TrafficLog::entriesChanged);
    // An entry the limits have already dropped is just such an unknown id when its answer arrives:
    // nothing may be added or announced.
    log.finish(QUuid::createUuid(), 1, QStringLiteral("x"));
    EXPECT_EQ(log.entries(), before);
    EXPECT_EQ(changed.count(), 0);
}

TEST(TrafficLog, picturesOfOldEntriesGoPastTheBudget)
{
    TrafficLog log;
    // Rounded down, so three pictures fit the budget and the fourth passes it: entry 1 loses its
    // picture but keeps its text.
    const qsizetype big = TrafficLog::pictureBudgetBytes / 3;
    for (int i = 1; i <= 4; ++i)
        log.add(entry(i, big));
    EXPECT_LE(log.pictureBytes(), TrafficLog::pictureBudgetBytes);
    EXPECT_EQ(log.entries().size(), 4);
    EXPECT_EQ(log.entries().first().turns.first().images.size(), 1);
    EXPECT_TRUE(log.entries().last().turns.first().images.isEmpty());
    EXPECT_EQ(log.entries().last().turns.first().text, "q");
}

// Long prompts and answers: the oldest entries go whole once the texts pass their budget, counted,
// and the bytes follow every change, answers included.
TEST(TrafficLog, oldEntriesGoWholePastTheTextBudget)
{
    TrafficLog log;
    // The budget is in bytes and a QChar takes two, hence the division. Ten such texts alone would
    // just fit, but the entry's other strings count too, so nine stay and three of the twelve go.
    const qsizetype tenth = TrafficLog::textBudgetBytes / qsizetype(sizeof(QChar)) / 10;
    QList<QUuid> ids;
    for (int i = 1; i <= 12; ++i) {
        TrafficEntry long_ = entry(i);
        long_.turns.first().text = QString(tenth, u'a');
        ids.append(long_.id);
        log.add(long_);
    }
    EXPECT_LE(log.textBytes(), TrafficLog::textBudgetBytes);
    EXPECT_EQ(log.entries().size(), 9);
    EXPECT_EQ(log.dropped(), 3);
    EXPECT_EQ(log.entries().first().asker, "12");
    EXPECT_EQ(log.entries().last().asker, "4");

    // An answer as long as a prompt pushes one more out; the entry answered stays.
    log.finish(ids.last(), 1, QString(tenth, u'b'));
    // Nine prompts and one answer make ten tenths again, so entry 4 goes and the dropped count
    // rises from 3 to 4.
    EXPECT_LE(log.textBytes(), TrafficLog::textBudgetBytes);
    EXPECT_EQ(log.dropped(), 4);
    EXPECT_EQ(log.entries().first().back.size(), tenth);

    // An entry alone larger than the budget is still kept: it is the newest.
    TrafficEntry huge = entry(13);
    // Eleven tenths pass the budget even with all older entries gone, so the byte count is not
    // compared with the budget here.
    huge.turns.first().text = QString(tenth * 11, u'c');
    log.add(huge);
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries().first().asker, "13");
}

} // namespace
} // namespace tovanel

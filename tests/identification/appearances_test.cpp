#include "identification/appearances.h"

#include "qt_printing.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

constexpr qint64 nowMs = 1'000'000;

Found seen(const QString& name, QRectF box, int rule)
{
    return Found { name, box, rule, std::nullopt };
}

Tracked followedDoor(qint64 actedAgoMs, int tries, QSet<int> acted = { 1 })
{
    return Tracked { seen(QStringLiteral("door"), QRectF(100, 100, 50, 50), 1), nowMs - actedAgoMs, tries,
        std::move(acted) };
}

struct FollowCase {
    const char* name;
    QList<Tracked> previous;
    QList<Found> found;
    bool asNew;
    // Expected lists, and the marks of the first tracked object afterwards.
    QList<qsizetype> fresh;
    QList<qsizetype> again;
    QList<qsizetype> meets;
    std::optional<qint64> actedAtMs;
    int tries;
    QSet<int> acted;
};

class FollowTest : public ::testing::TestWithParam<FollowCase> { };

TEST_P(FollowTest, PairsObjectsAndSortsOutThoseThatCallForAReaction)
{
    const FollowCase& c = GetParam();
    const Appearances::Outcome outcome = Appearances::follow(c.previous, c.found, nowMs, c.asNew);
    ASSERT_EQ(outcome.tracked.size(), c.found.size());
    for (qsizetype i = 0; i < c.found.size(); ++i)
        EXPECT_EQ(outcome.tracked.at(i).found, c.found.at(i));
    EXPECT_EQ(outcome.new_, c.fresh);
    EXPECT_EQ(outcome.again, c.again);
    EXPECT_EQ(outcome.meets, c.meets);
    if (!outcome.tracked.isEmpty()) {
        EXPECT_EQ(outcome.tracked.first().actedAtMs, c.actedAtMs);
        EXPECT_EQ(outcome.tracked.first().tries, c.tries);
        EXPECT_EQ(outcome.tracked.first().acted, c.acted);
    }
}

const QRectF movedBox(110, 105, 50, 50);

INSTANTIATE_TEST_SUITE_P(Follows, FollowTest,
    ::testing::Values(
        FollowCase { "StillThereTenSecondsAfterAnAct", { followedDoor(12'000, 1) },
            { seen(QStringLiteral("Door"), movedBox, 1) }, false, {}, { 0 }, {}, nowMs - 12'000, 1, { 1 } },
        FollowCase { "AtExactlyTenSeconds", { followedDoor(10'000, 1) },
            { seen(QStringLiteral("door"), movedBox, 1) }, false, {}, { 0 }, {}, nowMs - 10'000, 1, { 1 } },
        FollowCase { "TooSoonAfterTheAct", { followedDoor(9'900, 1) },
            { seen(QStringLiteral("door"), movedBox, 1) }, false, {}, {}, {}, nowMs - 9'900, 1, { 1 } },
        FollowCase { "ThreeTriesAreEnough", { followedDoor(12'000, 3) },
            { seen(QStringLiteral("door"), movedBox, 1) }, false, {}, {}, {}, nowMs - 12'000, 3, { 1 } },
        FollowCase { "NowMeetsAnotherRule", { followedDoor(12'000, 1) },
            { seen(QStringLiteral("door"), movedBox, 2) }, false, {}, {}, { 0 }, std::nullopt, 0, { 1 } },
        FollowCase { "MeetsARuleAlreadyActedOn", { followedDoor(12'000, 1, { 1, 2 }) },
            { seen(QStringLiteral("door"), movedBox, 2) }, false, {}, {}, {}, std::nullopt, 0, { 1, 2 } },
        FollowCase { "NowMeetsNoRule", { followedDoor(12'000, 1) },
            { seen(QStringLiteral("door"), movedBox, 0) }, false, {}, {}, {}, std::nullopt, 0, { 1 } },
        FollowCase { "BoxesApartMakeANewObject", { followedDoor(12'000, 1) },
            { seen(QStringLiteral("door"), QRectF(600, 600, 50, 50), 1) }, false, { 0 }, {}, {}, std::nullopt,
            0, {} },
        FollowCase { "AnotherNameIsANewObject", { followedDoor(12'000, 1) },
            { seen(QStringLiteral("window"), movedBox, 1) }, false, { 0 }, {}, {}, std::nullopt, 0, {} },
        FollowCase { "AsNewForgetsEveryAct", { followedDoor(12'000, 1) },
            { seen(QStringLiteral("door"), movedBox, 1) }, true, { 0 }, {}, {}, std::nullopt, 0, {} },
        FollowCase {
            "NothingFound", { followedDoor(12'000, 1) }, {}, false, {}, {}, {}, std::nullopt, 0, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FollowTest, OneFollowedObjectMatchesOnlyTheFirstOfTwoFound)
{
    const QList<Tracked> previous { followedDoor(12'000, 1) };
    const QList<Found> coins { seen(QStringLiteral("door"), QRectF(100, 100, 50, 50), 1),
        seen(QStringLiteral("door"), QRectF(120, 120, 50, 50), 1) };
    const Appearances::Outcome outcome = Appearances::follow(previous, coins, nowMs, false);
    EXPECT_EQ(outcome.again, QList<qsizetype>({ 0 }));
    EXPECT_EQ(outcome.new_, QList<qsizetype>({ 1 }));
    EXPECT_EQ(outcome.tracked.at(1).tries, 0);
}

TEST(FollowTest, AnObjectMissingForOneLookComesBackNew)
{
    const Appearances::Outcome gone = Appearances::follow({ followedDoor(12'000, 1) }, {}, nowMs, false);
    EXPECT_TRUE(gone.tracked.isEmpty());
    const Appearances::Outcome back
        = Appearances::follow(gone.tracked, { seen(QStringLiteral("door"), movedBox, 1) }, nowMs, false);
    EXPECT_EQ(back.new_, QList<qsizetype>({ 0 }));
}

} // namespace
} // namespace tovanel

#include "capture/change_gate.h"

#include "pictures.h"

#include <gtest/gtest.h>

#include <string>

namespace tovanel {
namespace {

using testing::letter;

// One picture per look, by letter, and the expected answer per look: 'N' news, '.' not.
struct GateCase {
    const char* name;
    bool returnsAreNews;
    const char* pictures;
    const char* news;
};

std::string judge(ChangeGate& gate, const std::string& pictures)
{
    std::string answers;
    for (const char picture : pictures)
        answers += gate.admit(letter(picture)) ? 'N' : '.';
    return answers;
}

class ChangeGateSequence : public ::testing::TestWithParam<GateCase> { };

TEST_P(ChangeGateSequence, AnswersLookByLook)
{
    ChangeGate gate = ChangeGate::fresh(GetParam().returnsAreNews);
    EXPECT_EQ(judge(gate, GetParam().pictures), GetParam().news);
    EXPECT_LE(gate.lately.size(), 4);
    EXPECT_LE(gate.sent.size(), 8);
}

INSTANTIATE_TEST_SUITE_P(Looks, ChangeGateSequence,
    ::testing::Values(
        // Shows up and stays: news once it has settled, and only once.
        GateCase { "TranslationSettles", false, "AAAAA", ".N..." },
        // Changes at every look: every third look all the same.
        GateCase { "TranslationKeepsChanging", false, "ABCDEFG", "..N..N." },
        // Back to a picture sent before: never again, however long it stays.
        GateCase { "TranslationNeverResends", false, "AABBAAAAAA", ".N.N......" },
        // A flicker between two pictures settles on both, each sent once.
        GateCase { "TranslationFlicker", false, "ABABAB", "..NN.." },
        GateCase { "IdentificationSettles", true, "AAAAAA", ".N...." },
        // B lasted 2 looks: A must be seen 5 times before it is news again.
        GateCase { "IdentificationReturnAfterBriefChange", true, "AABBAAAAAA", ".N.N....N." },
        // B lasted 3 looks: A is news at its third look.
        GateCase { "IdentificationReturnAfterLongerChange", true, "AABBBAAAA", ".N.N...N." },
        // The last one sent is never sent again, even after a moment of something else.
        GateCase { "IdentificationNeverRepeatsLastSent", true, "AABAAAAAA", ".N......." },
        GateCase { "IdentificationKeepsChanging", true, "ABCDEF", "..N..N" }),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

TEST(ChangeGate, AForgottenSendIsNewsAgainOnceSettled)
{
    ChangeGate gate = ChangeGate::fresh(false);
    EXPECT_EQ(judge(gate, "AABBAAA"), ".N.N...");
    gate.forget(letter('A'));
    EXPECT_FALSE(gate.lastSent.has_value() && gate.lastSent->looksLike(letter('A')));
    EXPECT_EQ(judge(gate, "AA"), "N.");
}

TEST(ChangeGate, ForgettingKeepsWhatWasJudged)
{
    ChangeGate gate = ChangeGate::fresh(true);
    judge(gate, "AAB");
    const ChangeGate before = gate;
    gate.forget(letter('A'));
    EXPECT_EQ(gate.previous, before.previous);
    EXPECT_EQ(gate.lately, before.lately);
    EXPECT_EQ(gate.still, before.still);
    EXPECT_EQ(gate.lastRun, before.lastRun);
    EXPECT_TRUE(gate.sent.isEmpty());
    EXPECT_FALSE(gate.lastSent.has_value());
}

TEST(ChangeGate, SentKeepsTheNewestEightUnlikeOnes)
{
    ChangeGate gate = ChangeGate::fresh(false);
    for (const char picture : std::string("ABCDEFGHAI"))
        gate.noteSent(letter(picture));
    // A, sent again, moved to the back instead of being kept twice; B, then the oldest, fell off.
    ASSERT_EQ(gate.sent.size(), 8);
    EXPECT_EQ(gate.sent.front(), letter('C'));
    EXPECT_EQ(gate.sent[6], letter('A'));
    EXPECT_EQ(gate.sent.back(), letter('I'));
    EXPECT_EQ(gate.lastSent, letter('I'));
    // B is no longer remembered, so once settled it is news again.
    EXPECT_EQ(judge(gate, "BB"), ".N");
}

TEST(ChangeGate, APictureOfANewSizeIsNeverLikeTheOldOnes)
{
    ChangeGate gate = ChangeGate::fresh(false);
    judge(gate, "AA");
    const Signature wider { 20, 5, letter('A').grey };
    EXPECT_FALSE(gate.admit(wider));
    EXPECT_TRUE(gate.admit(wider));
    EXPECT_EQ(wider.share(letter('A')), 1.0);
}

} // namespace
} // namespace tovanel

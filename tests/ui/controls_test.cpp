/*
 * Checks the shared labels, check box and button styles by what they report and by the pixels they
 * paint. Text tests compare the shown string with the given one, under two interface languages for
 * FieldLabel and through a rendered QTextDocument for tooltips. Painting tests render a widget
 * with drawn() and compare whole images or single pixels with Theme colours. The interface
 * language belongs to the process and not to a label, so the fixture that changes it puts English
 * back afterwards.
 */
#include "text/l10n.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/field_label.h"
#include "ui/controls/plain_label.h"
#include "ui/theme.h"

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// A catalogue with a Turkish interface language and no translations: upper-casing follows the
// language's locale, not its table.
class FieldLabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() skips the test body, so no label is checked against a
        // catalogue that could not be written.
        ASSERT_TRUE(folder.isValid());
        QFile languages(folder.filePath(QStringLiteral("languages.json")));
        ASSERT_TRUE(languages.open(QIODevice::WriteOnly));
        languages.write(R"({"languages": [
            {"name": "English", "code": "en", "own": "English", "plural": "one", "source": true},
            {"name": "Turkish", "code": "tr", "own": "Türkçe", "plural": "one"}]})");
        // Closing flushes the buffered text, so the file is complete before L10n is pointed at its
        // folder.
        languages.close();
        L10n::setFolderForTests(folder.path());
    }
    // Runs even when the test has failed, so Turkish casing cannot leak into later tests in the
    // same process.
    void TearDown() override { L10n::use(QStringLiteral("English")); }

    QTemporaryDir folder;
};

TEST_F(FieldLabelTest, UpperCasesWithTheInterfaceLanguage)
{
    FieldLabel label(QStringLiteral("Search"));
    EXPECT_EQ(label.text(), QStringLiteral("SEARCH"));
    label.setText(QStringLiteral("bilgi"));
    // English casing turns "i" into a dotless "I". Under Turkish below, "i" becomes "İ" and only
    // "ı" becomes "I", so the two languages give different results for the same word.
    EXPECT_EQ(label.text(), QStringLiteral("BILGI"));

    L10n::use(QStringLiteral("Turkish"));
    FieldLabel turkish(QStringLiteral("bilgi ılık"));
    EXPECT_EQ(turkish.text(), QStringLiteral("BİLGİ ILIK"));
    // The given spelling is kept beside the upper-cased one, from which it could not be recovered
    // reliably.
    EXPECT_EQ(turkish.givenText(), QStringLiteral("bilgi ılık"));
    EXPECT_EQ(turkish.textFormat(), Qt::PlainText);
}

TEST(PlainLabelTest, ShowsOutsideTextLiterally)
{
    const QString outside = QStringLiteral("<b>answer</b> & <img src=\"x\"> <a href=\"y\">here</a>");
    PlainLabel label(outside);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), outside);

    // The line break and the double space are there because HTML would collapse both; they have to
    // survive the conversion along with the markup characters.
    label.setPlainToolTip(outside + QStringLiteral("\nsecond  line"));
    // A tooltip is rich text whenever it looks like it; what it renders must be the text as given.
    ASSERT_TRUE(Qt::mightBeRichText(label.toolTip()));
    QTextDocument rendered;
    rendered.setHtml(label.toolTip());
    EXPECT_EQ(rendered.toPlainText(), outside + QStringLiteral("\nsecond  line"));

    // A plain tooltip without markup characters still renders as given.
    QTextDocument simple;
    simple.setHtml(plainToolTip(QStringLiteral("gpt-4o mini")));
    EXPECT_EQ(simple.toPlainText(), QStringLiteral("gpt-4o mini"));
    // An empty text must stay empty and not turn into empty markup, since Qt shows no tooltip for
    // an empty string.
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}

struct ClickCase {
    bool isOn;
    bool locked;
    // The value the signal must carry, which is the opposite of isOn, or nullopt when no signal
    // may come.
    std::optional<bool> asked;
};

void PrintTo(const ClickCase& c, std::ostream* os)
{
    *os << (c.isOn ? "ticked" : "unticked") << (c.locked ? ", locked" : "");
}

class CheckboxClickTest : public ::testing::TestWithParam<ClickCase> { };

TEST_P(CheckboxClickTest, AsksTheOwnerUnlessLocked)
{
    const ClickCase c = GetParam();
    Checkbox box;
    box.setOn(c.isOn);
    box.setLocked(c.locked);
    // Attached after the state is set up, so that only the click can be counted.
    QSignalSpy asked(&box, &Checkbox::set);
    // A corner of the square takes the click too.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(0, 0));
    // Tests whether a value is present, not what it is: a ticked, unlocked box expects false and
    // still takes this branch.
    if (c.asked) {
        ASSERT_EQ(asked.count(), 1);
        EXPECT_EQ(asked.at(0).at(0).toBool(), *c.asked);
    } else {
        EXPECT_EQ(asked.count(), 0);
    }
    // The box keeps no value of its own: only the owner changes it.
    EXPECT_EQ(box.isOn(), c.isOn);
}

INSTANTIATE_TEST_SUITE_P(States, CheckboxClickTest,
    ::testing::Values(ClickCase { false, false, true }, ClickCase { true, false, false },
        ClickCase { true, true, std::nullopt }, ClickCase { false, true, std::nullopt }));

QImage drawn(QWidget& widget)
{
    // grab() renders without the widget being shown. The fixed format makes images directly
    // comparable, and pixel positions match widget coordinates at a device pixel ratio of 1.
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(CheckboxTest, LockedTickedBoxIsLighterAndLockedEmptyBoxLooksOrdinary)
{
    Checkbox box;
    EXPECT_EQ(box.sizeHint(), QSize(14, 14));
    const QImage empty = drawn(box);
    box.setLocked(true);
    // The lock alone must not change a single pixel while the box is empty.
    EXPECT_EQ(drawn(box), empty);

    box.setLocked(false);
    box.setOn(true);
    // A point of the filling away from the check mark and the rounded corner.
    const QPoint filling(3, 11);
    EXPECT_EQ(QColor(drawn(box).pixel(filling)), Theme::watching());
    box.setLocked(true);
    const QColor locked(drawn(box).pixel(filling));
    EXPECT_NE(locked, Theme::watching());
    // Together with the next check this places the locked colour strictly between the chrome and
    // the full filling, without fixing the exact blend.
    EXPECT_GT(locked.red(), Theme::chrome().red());
    EXPECT_LT(locked.red(), Theme::watching().red());
}

// The brightest colour a drawn button holds: the core of its letters.
int brightestChannel(const QImage& image)
{
    // Starting at 0 means an image without pixels yields 0.
    int most = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            most = std::max({ most, c.red(), c.green(), c.blue() });
        }
    }
    return most;
}

TEST(ButtonStyleTest, SizesFollowTheLabelPaddingAndHeight)
{
    const QString label = QStringLiteral("Add provider");
    QPushButton outline(label);
    OutlineButtonStyle::apply(&outline);
    QPushButton primary(label);
    PrimaryButtonStyle::apply(&primary);
    QPushButton small(label);
    SmallButtonStyle::apply(&small);

    // Widths are computed from the theme's own fonts, so the test holds with whatever font is
    // installed; only the added 28, 32 and 20 and the heights are fixed.
    const int bodyWidth = QFontMetrics(Theme::body()).horizontalAdvance(label);
    const int smallWidth = QFontMetrics(Theme::small()).horizontalAdvance(label);
    EXPECT_EQ(outline.sizeHint(), QSize(bodyWidth + 28, 30));
    EXPECT_EQ(primary.sizeHint(), QSize(bodyWidth + 32, 30));
    EXPECT_EQ(small.sizeHint(), QSize(smallWidth + 20, 24));
}

TEST(ButtonStyleTest, DisabledOutlineButtonDimsOnlyItsText)
{
    QPushButton button(QStringLiteral("Scan all"));
    OutlineButtonStyle::apply(&button);
    button.resize(button.sizeHint());
    const QImage enabled = drawn(button);
    button.setEnabled(false);
    const QImage disabled = drawn(button);

    EXPECT_GT(brightestChannel(enabled), 200);
    // The maximum is taken over all pixels and channels, so neither the text nor the outline may
    // exceed this value anywhere.
    EXPECT_LE(brightestChannel(disabled), Theme::dim().red());
    // Same background inside the outline.
    EXPECT_EQ(QColor(enabled.pixel(4, 4)), Theme::surface());
    EXPECT_EQ(QColor(disabled.pixel(4, 4)), Theme::surface());
}

TEST(ButtonStyleTest, PressedButtonsChangeTheirBackground)
{
    QPushButton outline(QStringLiteral("Edit"));
    OutlineButtonStyle::apply(&outline);
    outline.resize(outline.sizeHint());
    // Sets the pressed look directly, with no mouse event and no pressed or clicked signal.
    outline.setDown(true);
    EXPECT_EQ(QColor(drawn(outline).pixel(4, 4)), Theme::field());

    QPushButton primary(QStringLiteral("Save"));
    PrimaryButtonStyle::apply(&primary);
    primary.resize(primary.sizeHint());
    EXPECT_EQ(QColor(drawn(primary).pixel(4, 4)), Theme::watching());
    // Kept from before the press, as the reference for the disabled drawing at the end.
    const QImage atRest = drawn(primary);
    primary.setDown(true);
    const QColor pressed(drawn(primary).pixel(4, 4));
    EXPECT_LT(pressed.red(), Theme::watching().red());
    EXPECT_GT(pressed.red(), Theme::chrome().red());

    // A primary button has no disabled look of its own.
    primary.setDown(false);
    primary.setEnabled(false);
    // Compares the whole picture. The press had to be released first, or its darker background
    // would cause a difference unrelated to disabling.
    EXPECT_EQ(drawn(primary), atRest);
}

TEST(ButtonStyleTest, WholeRectangleTakesClicks)
{
    QPushButton button(QStringLiteral("Edit"));
    SmallButtonStyle::apply(&button);
    button.resize(button.sizeHint());
    QSignalSpy clicked(&button, &QPushButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(0, 0));
    // The last pixel inside is at width - 1, height - 1, as coordinates start at 0. Both corners
    // must count even where a rounded outline paints nothing.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(button.width() - 1, button.height() - 1));
    EXPECT_EQ(clicked.count(), 2);
}

} // namespace
} // namespace tovanel

/*
 * Checks the project list of the main window, from the text fitted into one line to the repainting
 * of single rows. ClosedCountsTest calls the row's static functions directly. ListTest fills the
 * model, calls show() to put the list in an active window, and then acts through clicks, menus and
 * rename fields or changes the model itself. The list follows the model through its row model and
 * the event loop, so tests call settle() before they read rows, signals or paints. Rename mode is
 * held in the model, and the field over a row comes and goes with it.
 */
#include "views_fixture.h"

#include "paint_counter.h"
#include "ui/main/project_rows.h"
#include "ui/main/projects_list.h"
#include "ui/main/rename_field.h"
#include "ui/main/state_line.h"
#include "ui/theme.h"

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace tovanel::testing {
namespace {

// Separators become "-", so one comparison with a list covers the titles, their order and where
// the groups are divided.
QStringList titles(const QMenu* menu)
{
    QStringList out;
    for (const QAction* action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

// The title must match exactly, including the ellipsis of entries such as "Remove project…". The
// first match wins, and null means the menu has no such entry.
QAction* entry(const QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// ---- Counts of a closed project -----------------------------------------------------------------

Behavior stored(BehaviorKind kind, bool watching, bool act)
{
    Behavior behavior;
    behavior.id = QUuid::createUuid();
    behavior.kind = kind;
    behavior.watching = watching;
    behavior.act = act;
    return behavior;
}

TEST(ClosedCountsTest, CountsTheStoredSwitches)
{
    Project project;
    // A project without behaviors has no counts at all, which is a missing value and not an empty
    // text.
    EXPECT_FALSE(ProjectRow::closedCounts(project).has_value());
    // Act without watching counts for nothing.
    project.behaviors = { stored(BehaviorKind::identification, false, true) };
    EXPECT_FALSE(ProjectRow::closedCounts(project).has_value());

    project.behaviors << stored(BehaviorKind::translation, true, false)
                      << stored(BehaviorKind::translation, true, true);
    // Both translation behaviors watch, and one of them also has its act switch on. That switch
    // adds nothing to the text, as acting is counted for identification behaviors.
    EXPECT_EQ(ProjectRow::closedCounts(project), QStringLiteral("2 watching"));

    project.behaviors << stored(BehaviorKind::identification, true, true);
    // The new behavior raises watching from 2 to 3 and is the one acting. The first behavior has
    // act on too but does not watch, so it is still left out.
    EXPECT_EQ(ProjectRow::closedCounts(project), QStringLiteral("3 watching · 1 acting"));
}

// A closed project's name stays whole in its line; its counts give way first.
TEST(ClosedCountsTest, TheNameStaysWholeAndTheCountsGiveWay)
{
    const QString counts = QStringLiteral("3 watching · 1 acting");
    const QString name = QStringLiteral("Chats");
    // The name's room in a line of the list at its fixed width, less the chevron.
    const int room = ProjectRow::nameArea(QRect(0, 0, ProjectsList::width - 24, 30)).width() - 18;
    // The short name and the full counts fit side by side, so both come back unchanged.
    const ProjectRow::Fitted roomy = ProjectRow::fitted(name, counts, room);
    EXPECT_EQ(roomy.name, name);
    EXPECT_EQ(roomy.counts, counts);

    const QString longer = QStringLiteral("Family chats abroad");
    const ProjectRow::Fitted tight = ProjectRow::fitted(longer, counts, room);
    EXPECT_EQ(tight.name, longer);
    // The check asks just that the counts differ from the full text, which allows them to be
    // shortened or dropped; how much goes depends on the widths of the font.
    EXPECT_NE(tight.counts, counts);

    // Too long for the line alone: cut, and nothing beside it.
    const ProjectRow::Fitted cut = ProjectRow::fitted(longer + longer, counts, room);
    // The character 0x2026 is the single ellipsis "…", not three dots.
    EXPECT_TRUE(cut.name.endsWith(QChar(0x2026)));
    EXPECT_TRUE(cut.counts.isEmpty());

    // A missing count, as closedCounts gives when nothing watches, becomes an empty text, so the
    // result can be drawn without a check.
    EXPECT_EQ(ProjectRow::fitted(name, std::nullopt, room).counts, QString());
}

// ---- The list -----------------------------------------------------------------------------------

// The list shown in an active window, so that rename fields take the keyboard.
class ListTest : public ViewsTest {
protected:
    // Called by the tests and not by a constructor, so that projects can be added first and the
    // list starts with them. Waiting for the active window matters because a widget in an inactive
    // window does not have the keyboard focus.
    void show()
    {
        list = std::make_unique<ProjectsList>(controller.get());
        list->resize(ProjectsList::width, 700);
        list->show();
        list->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
        settle();
    }

    // Gives the place of the row in the coordinates of the view's viewport. It holds for the
    // present layout, so it must be asked for again after rows have moved or changed height.
    QRect rowRect(ProjectsModel::Row::Kind kind, const QUuid& id) const
    {
        const int at = list->rows()->find(kind, id);
        EXPECT_GE(at, 0);
        return list->view()->visualRect(list->rows()->index(at));
    }

    // Waits for the field's select-all, queued after it opened.
    RenameField* openField(RenameField* field)
    {
        // The select-all is what makes typed keys replace the old name. Keys sent before it has
        // run would be mixed into the old text.
        EXPECT_NE(field, nullptr);
        settle();
        return field;
    }

    std::unique_ptr<ProjectsList> list;
};

TEST_F(ListTest, RowsFollowTheProjectsWithoutAWidgetPerRow)
{
    const QUuid chats = addProject(QStringLiteral("Chats"));
    const QUuid shop = addProject(QStringLiteral("Shop"));
    // Two project rows and 40 behavior rows make the 42 expected below. Closing Shop leaves the
    // two project rows.
    for (int i = 0; i < 40; ++i)
        addBehavior(shop, QStringLiteral("Reader %1").arg(i), BehaviorKind::translation, i % 2 == 0);
    model().toggleOpen(chats);
    show();
    EXPECT_EQ(list->rows()->rowCount(), 42);
    // Rows are painted by the view and have no widgets of their own. A rename field would be a
    // child here, but none is open.
    EXPECT_TRUE(list->view()->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());

    // The chevron line of a project opens and closes it.
    list->clickAt(rowRect(ProjectsModel::Row::Kind::project, shop).center());
    EXPECT_FALSE(model().project(shop)->isOpen);
    EXPECT_EQ(list->rows()->rowCount(), 2);
}

TEST_F(ListTest, AClickSelectsTheBehaviorAndTheMenusOfferTheirEntries)
{
    const QUuid shop = addProject(QStringLiteral("Shop"));
    const QUuid first = addBehavior(shop, QStringLiteral("First"), BehaviorKind::translation, true);
    const QUuid second = addBehavior(shop, QStringLiteral("Second"), BehaviorKind::identification, false);
    model().setSelectedBehavior(first);
    show();

    list->clickAt(rowRect(ProjectsModel::Row::Kind::behavior, second).center());
    EXPECT_EQ(model().selectedBehavior(), second);
    EXPECT_EQ(model().route(), Route::behaviors());

    // Row 0 is the line of the project Shop.
    const QRect line = list->view()->visualRect(list->rows()->index(0));
    // The 12 taken off each side turns the row's rectangle into the area the line is drawn in. It
    // agrees with the 24 taken off the list's width where the name's room is worked out.
    QMenu* manage = list->openMenuAt(ProjectRow::manageArea(line.adjusted(12, 0, -12, 0)).center());
    ASSERT_NE(manage, nullptr);
    EXPECT_EQ(titles(manage),
        (QStringList { "Add behavior", "Explore Project", "Rename", "-", "Remove project…" }));
    // The first entry opens a submenu, which offers the same two kinds as the plus of the project
    // line.
    EXPECT_EQ(titles(manage->actions().at(0)->menu()),
        (QStringList { "Language Translation", "Object Identification" }));
    manage->close();
    QMenu* add = list->openMenuAt(ProjectRow::addArea(line.adjusted(12, 0, -12, 0)).center());
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(titles(add), (QStringList { "Language Translation", "Object Identification" }));
    add->close();

    // A behavior row is inset by 2 at the top as well, so its manage area has to be worked out
    // from this smaller rectangle.
    const QRect row = rowRect(ProjectsModel::Row::Kind::behavior, second).adjusted(12, 2, -12, 0);
    QMenu* behavior = list->openMenuAt(BehaviorRow::manageArea(row).center());
    ASSERT_NE(behavior, nullptr);
    EXPECT_EQ(titles(behavior), (QStringList { "Data", "Rename", "-", "Remove behavior…" }));
    // The menu does not select the row it belongs to.
    EXPECT_EQ(model().selectedBehavior(), second);
    // The entry asks before it removes. Nobody set the answer to yes, so the behavior must still
    // be in the model afterwards.
    entry(behavior, QStringLiteral("Remove behavior…"))->trigger();
    behavior->close();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].message, QStringLiteral("Remove Second?"));
    EXPECT_TRUE(model().behavior(second).has_value());
}

TEST_F(ListTest, PlusMakesANewProjectInRenameModeWithItsNameSelected)
{
    show();
    // One click both adds the project and puts it in rename mode; the field then opens over its
    // row.
    list->makeButton()->click();
    ASSERT_EQ(model().projects().size(), 1);
    EXPECT_EQ(model().projects()[0].name, QStringLiteral("New project"));
    RenameField* field = openField(list->projectField());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->selectedText(), QStringLiteral("New project"));

    // Typing replaces the whole name; Return commits it.
    QTest::keyClicks(field, QStringLiteral("Inbox"));
    QTest::keyClick(field, Qt::Key_Return);
    // The name is in the model as soon as Return is handled, before settle(). The field itself
    // goes later, through the event loop, which is why it is checked after settle().
    EXPECT_EQ(model().projects()[0].name, QStringLiteral("Inbox"));
    EXPECT_FALSE(model().renaming().has_value());
    // The keyboard does not land on a button, where the next key could press it.
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    settle();
    EXPECT_EQ(list->projectField(), nullptr);

    // The first project is called Inbox by now, so "New project" is free again and gets no number.
    // Rename mode belongs to the newly added project.
    list->makeButton()->click();
    EXPECT_EQ(model().projects()[1].name, QStringLiteral("New project"));
    EXPECT_EQ(model().renaming(), model().projects()[1].id);
}

TEST_F(ListTest, EscapeKeepsTheOldNameEvenAfterTypingAndTheFocusLossThatFollows)
{
    const QUuid chats = addProject(QStringLiteral("Chats"));
    show();
    model().setRenaming(chats);
    RenameField* field = openField(list->projectField());
    QTest::keyClicks(field, QStringLiteral("Typed"));
    QTest::keyClick(field, Qt::Key_Escape);
    // Escape ends rename mode at once while the field still exists. The focus change below reaches
    // that field with "Typed" in it.
    EXPECT_FALSE(model().renaming().has_value());
    // The field goes and the focus with it; that must not commit what was typed.
    list->exploreButton()->setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_EQ(model().project(chats)->name, QStringLiteral("Chats"));
    EXPECT_EQ(list->projectField(), nullptr);
}

TEST_F(ListTest, TabAndAClickElsewhereCommitWhatWasTyped)
{
    const QUuid shop = addProject(QStringLiteral("Shop"));
    const QUuid reader = addBehavior(shop, QStringLiteral("Reader"), BehaviorKind::translation, true);
    show();

    model().setRenamingBehavior(reader);
    RenameField* field = openField(list->behaviorField());
    EXPECT_EQ(field->selectedText(), QStringLiteral("Reader"));
    QTest::keyClicks(field, QStringLiteral("Inbox"));
    // Tab commits like Return does, and the new name is in the model without waiting for the event
    // loop.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(model().behavior(reader)->name, QStringLiteral("Inbox"));
    EXPECT_FALSE(model().renamingBehavior().has_value());

    model().setRenaming(shop);
    field = openField(list->projectField());
    QTest::keyClicks(field, QStringLiteral("Store"));
    // Giving the focus to a button stands for a click elsewhere. Losing the focus commits, in
    // contrast to the case where Escape has ended rename mode before.
    list->exploreButton()->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(model().project(shop)->name, QStringLiteral("Store"));
    EXPECT_FALSE(model().renaming().has_value());
}

TEST_F(ListTest, MovingRenameModeDropsTheFirstFieldsTypingAndARepeatedNameGetsANumber)
{
    const QUuid chats = addProject(QStringLiteral("Chats"));
    const QUuid shop = addProject(QStringLiteral("Shop"));
    show();
    model().setRenaming(chats);
    QTest::keyClicks(openField(list->projectField()), QStringLiteral("Typed"));

    // The menu is built but never shown, so its entry is triggered directly and the test deletes
    // it.
    QMenu* manage = ProjectRow::manageMenu(controller.get(), *model().project(shop), list.get());
    entry(manage, QStringLiteral("Rename"))->trigger();
    delete manage;
    settle();
    EXPECT_EQ(model().renaming(), shop);
    // Starting to rename another project is not a commit: what was typed for Chats is dropped.
    EXPECT_EQ(model().project(chats)->name, QStringLiteral("Chats"));
    RenameField* field = openField(list->projectField());
    EXPECT_EQ(field->text(), QStringLiteral("Shop"));
    EXPECT_TRUE(field->hasFocus());

    // Names compare in any letter case.
    QTest::keyClicks(field, QStringLiteral("CHATS"));
    QTest::keyClick(field, Qt::Key_Return);
    // "CHATS" equals the existing "Chats" when case is ignored, so it gets a number. The letters
    // stay as typed.
    EXPECT_EQ(model().project(shop)->name, QStringLiteral("CHATS 2"));
}

TEST_F(ListTest, AFieldOverARowSurvivesChangesOfOtherRows)
{
    const QUuid chats = addProject(QStringLiteral("Chats"));
    const QUuid shop = addProject(QStringLiteral("Shop"));
    const QUuid reader = addBehavior(shop, QStringLiteral("Reader"), BehaviorKind::translation, true);
    show();
    // The field lies over a row below the Chats line. The changes that follow reach its own
    // behavior and the project above it while a name is half typed.
    model().setRenamingBehavior(reader);
    RenameField* field = openField(list->behaviorField());
    QTest::keyClicks(field, QStringLiteral("Half"));

    // A reading merged into the behavior, and another project closing above it.
    model().updateBehavior(reader, [](Behavior& b) { b.instructions = QStringLiteral("Read it"); });
    model().toggleOpen(chats);
    addBehavior(chats, QStringLiteral("Other"), BehaviorKind::translation, false);
    settle();
    // Comparing pointers shows that the field is the same widget. One made anew would have lost
    // the typed text and the cursor.
    EXPECT_EQ(list->behaviorField(), field);
    EXPECT_EQ(field->text(), QStringLiteral("Half"));
}

// Most changes to a behavior are to what no row draws, as every message merged into a chat: the
// list repaints for those no row at all, and for the others only the rows that draw them.
TEST_F(ListTest, OnlyWhatARowDrawsRepaintsIt)
{
    const QUuid chats = addProject(QStringLiteral("Chats"));
    const QUuid reader = addBehavior(chats, QStringLiteral("Reader"), BehaviorKind::translation, true);
    addBehavior(chats, QStringLiteral("Other"), BehaviorKind::translation, false);
    const QUuid shop = addProject(QStringLiteral("Shop"));
    const QUuid finder = addBehavior(shop, QStringLiteral("Finder"), BehaviorKind::identification, false);
    model().toggleOpen(shop);
    show();
    // Counting starts after show() has settled, so the first painting of the list is not included.
    testing::PaintCounter paints;
    list->view()->viewport()->installEventFilter(&paints);
    QSignalSpy changed(list->rows(), &QAbstractItemModel::dataChanged);
    // The row numbers are taken once, since none of the changes in this test adds or removes a
    // row.
    const int readerRow = list->rows()->find(ProjectsModel::Row::Kind::behavior, reader);
    const int shopRow = list->rows()->find(ProjectsModel::Row::Kind::project, shop);

    model().updateBehavior(reader, [](Behavior& b) {
        b.record.lines.append(Line { QUuid::createUuid(), QStringLiteral("Jonas"), QStringLiteral("German"),
            QStringLiteral("Hallo"), QStringLiteral("Hello"), std::nullopt, QDateTime::currentDateTime() });
        b.instructions = QStringLiteral("Read it");
    });
    settle();
    // Neither a message nor the instructions are drawn in a row, so the row model must stay silent
    // and the viewport unpainted.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(paints.paints, 0);

    model().renameBehavior(reader, QStringLiteral("Family"));
    settle();
    ASSERT_EQ(changed.count(), 1);
    // The first two arguments of dataChanged are the first and last index of the changed range.
    // Both naming the same row means that no neighbour was reported.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), readerRow);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), readerRow);
    EXPECT_GT(paints.paints, 0);
    // A new name keeps the row's height: the rows are not laid out again, and only that row is painted.
    EXPECT_TRUE((paints.painted - QRegion(rowRect(ProjectsModel::Row::Kind::behavior, reader))).isEmpty());

    // A behavior of a closed project that starts watching changes the counts on the project's line.
    changed.clear();
    model().setWatching(finder, true);
    settle();
    ASSERT_EQ(changed.count(), 1);
    // Finder has no row of its own while Shop is closed, so its change is reported for the
    // project's line.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), shopRow);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), shopRow);

    // The schedule is drawn in the state line.
    changed.clear();
    model().updateBehavior(reader, [](Behavior& b) { b.maxSeconds = 9; });
    settle();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), readerRow);
}

// A change of one behavior among many is followed in that behavior's row alone: no row comes, goes
// or is laid out again, and the others are neither told nor repainted.
TEST_F(ListTest, AChangeOfOneBehaviorAmongManyTouchesItsRowAlone)
{
    const QUuid chats = addProject(QStringLiteral("Chats"));
    QList<QUuid> readers;
    for (int i = 0; i < 150; ++i)
        readers.append(
            addBehavior(chats, QStringLiteral("Reader %1").arg(i), BehaviorKind::translation, false));
    const QUuid shop = addProject(QStringLiteral("Shop"));
    QList<QUuid> finders;
    for (int i = 0; i < 50; ++i)
        finders.append(
            addBehavior(shop, QStringLiteral("Finder %1").arg(i), BehaviorKind::identification, false));
    model().toggleOpen(shop);
    show();
    // Row 0 is Chats, rows 1 to 150 are its readers and row 151 is the closed Shop. The reader at
    // 75 is therefore in row 76.
    const ProjectsModel* rows = list->rows();
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy gone(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    const int middle = rows->find(ProjectsModel::Row::Kind::behavior, readers.at(75));

    model().updateBehavior(readers.at(75), [](Behavior& b) {
        b.record.lines.append(Line { QUuid::createUuid(), QStringLiteral("Jonas"), QStringLiteral("German"),
            QStringLiteral("Hallo"), QStringLiteral("Hello"), std::nullopt, QDateTime::currentDateTime() });
    });
    // The change of several behaviors at once is covered too, here with the first and last reader.
    model().updateBehaviors(
        { readers.first(), readers.last() }, [](Behavior& b) { b.instructions = QStringLiteral("Read it"); });
    settle();
    EXPECT_EQ(changed.count(), 0);

    model().renameBehavior(readers.at(75), QStringLiteral("Family"));
    settle();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), middle);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), middle);
    EXPECT_EQ(rows->data(rows->index(middle), Qt::DisplayRole), QStringLiteral("Family"));

    // In the closed project, the line's counts.
    changed.clear();
    model().setWatching(finders.at(20), true);
    settle();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(
        changed.at(0).at(0).value<QModelIndex>().row(), rows->find(ProjectsModel::Row::Kind::project, shop));
    // One sum covers insertions, removals and resets, as the counts cannot be negative. A reset
    // would also lose the scroll position and the fields over rows.
    EXPECT_EQ(moved.count() + gone.count() + reset.count(), 0);
    // 1 project, 150 readers and the closed project make 152 rows; its 50 finders have none.
    EXPECT_EQ(rows->rowCount(), 152);
}

TEST_F(ListTest, RowsFollowTheEngineAndABehaviorItHasNotSeenIsPaused)
{
    Behavior unseen;
    unseen.id = QUuid::createUuid();
    // This behavior was never added to the model, so the engine has no state for it. The state
    // line must give a paused look and not fail.
    const StateLine::Look paused = StateLine::of(engine(), unseen);
    EXPECT_TRUE(paused.outlined);
    EXPECT_EQ(paused.text, QStringLiteral("Paused"));

    const QUuid shop = addProject(QStringLiteral("Shop"));
    const QUuid reader = addBehavior(shop, QStringLiteral("Reader"), BehaviorKind::translation, true);
    const QUuid below = addBehavior(shop, QStringLiteral("Below"), BehaviorKind::translation, false);
    show();
    // The top edge of the row below shows whether the row of Reader has grown.
    const int plain = rowRect(ProjectsModel::Row::Kind::behavior, below).top();

    // A long problem takes two lines of its row, moving the rows below, and gives them back when
    // it clears.
    engine().setProblem(
        reader, QStringLiteral("The model's answer could not be read as messages. ").repeated(4));
    settle();
    // The sentence with its space has 50 characters, so four of them give 200, too many for one
    // line of the row.
    EXPECT_GT(rowRect(ProjectsModel::Row::Kind::behavior, below).top(), plain);
    engine().setProblem(reader, std::nullopt);
    settle();
    EXPECT_EQ(rowRect(ProjectsModel::Row::Kind::behavior, below).top(), plain);
}

} // namespace
} // namespace tovanel::testing

/*
 * Drives the settings page with real clicks over a real controller and checks four places: the
 * switches on the page, the settings in the model, the object each setting acts on, and the
 * settings document on disk. The fixture builds the controller over an encrypted store in a
 * temporary folder; forgetSaved() and saved() bracket a click to show whether it wrote anything.
 * The debug log and the interface language are process-wide, so the fixture puts both back after
 * each test.
 */
#include "app/app_controller.h"
#include "base/app_info.h"
#include "compute/compute.h"
#include "fake_clock.h"
#include "model/app_model.h"
#include "platform/awake.h"
#include "store/debug_log.h"
#include "store/store.h"
#include "store/symmetric_key.h"
#include "text/l10n.h"
#include "ui/controls/off_on.h"
#include "ui/main/mood.h"
#include "ui/settings/compute_view.h"
#include "ui/settings/settings_view.h"
#include "update/update_controller.h"

#include <QAbstractButton>
#include <QAction>
#include <QCollator>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// The page over a controller with a real store in a fresh folder, so that a save can be seen on
// disk.
class SettingsPageTest : public ::testing::Test {
protected:
    // Each part is handed a raw pointer to one made before it, so the order is store, model,
    // compute. The two callbacks answer no to every question and drop every notice, so no dialog
    // can hold up a test.
    SettingsPageTest()
    {
        AppController::Parts parts;
        parts.store = std::make_unique<Store>(folder.path(), *SymmetricKey::random(), clock);
        parts.model = std::make_unique<AppModel>(parts.store.get());
        parts.compute = std::make_unique<Compute>(parts.model.get(), clock);
        controller = std::make_unique<AppController>(
            std::move(parts), [](const Question&) { return false; }, [](const Notice&) {});
    }

    // This body runs before the members are destroyed, so the folder still exists when the log is
    // switched off. Without the two resets, a test that fails halfway would pass its log state or
    // French texts on to the next one.
    ~SettingsPageTest() override
    {
        DebugLog::instance().set(false, folder.path());
        L10n::use(QStringLiteral("English"));
    }

    AppModel& model() { return controller->model(); }
    Store& store() { return *controller->store(); }

    // Writes what is pending and removes the stored settings, so the next save shows.
    void forgetSaved()
    {
        // The flush must come before the removal: a write still pending would otherwise land later
        // and make saved() true without any new save.
        store().flush();
        QFile::remove(store().documentPath(QStringLiteral("settings")));
    }
    bool saved()
    {
        // A save may still be waiting in the store, so it is written out before the file is looked
        // for.
        store().flush();
        return QFile::exists(store().documentPath(QStringLiteral("settings")));
    }

    QTemporaryDir folder;
    // Declared before the controller, so the folder and the clock outlive the store and compute
    // that use them.
    FakeClock clock;
    std::unique_ptr<AppController> controller;
};

// Clicking the half already chosen changes no setting, so an apply would not show by itself.
// Before such a click the test puts the mood or the log out of step with the settings; only a
// renewed apply brings it back.
TEST_F(SettingsPageTest, EachSwitchSavesAndAppliesOnEveryClickAlsoOnTheChosenHalf)
{
    SettingsView view(controller.get());
    Mood& mood = controller->mood();

    // Keep machine awake: the mark learns it at once.
    forgetSaved();
    QTest::mouseClick(view.keepAwakeSwitch()->onHalf(), Qt::LeftButton);
    EXPECT_TRUE(model().settings().keepAwake);
    EXPECT_TRUE(view.keepAwakeSwitch()->isOn());
    EXPECT_TRUE(mood.keepingAwake());
    EXPECT_TRUE(saved());
    // The half already chosen: saved and applied again, the switch unchanged.
    mood.configure(mood.animate(), false);
    forgetSaved();
    QTest::mouseClick(view.keepAwakeSwitch()->onHalf(), Qt::LeftButton);
    EXPECT_TRUE(mood.keepingAwake());
    EXPECT_TRUE(view.keepAwakeSwitch()->isOn());
    EXPECT_TRUE(saved());

    // Animate icon, on by default.
    ASSERT_TRUE(model().settings().animateIcon);
    // Only the mood is turned off here, the setting stays on. The click on the "on" half must
    // therefore push the setting through again for animate() to be true.
    mood.configure(false, mood.keepingAwake());
    forgetSaved();
    QTest::mouseClick(view.animateIconSwitch()->onHalf(), Qt::LeftButton);
    EXPECT_TRUE(mood.animate());
    EXPECT_TRUE(saved());
    QTest::mouseClick(view.animateIconSwitch()->offHalf(), Qt::LeftButton);
    EXPECT_FALSE(model().settings().animateIcon);
    EXPECT_FALSE(mood.animate());
    EXPECT_FALSE(view.animateIconSwitch()->isOn());

    // Debug logging writes into the data folder while on.
    forgetSaved();
    QTest::mouseClick(view.debugLoggingSwitch()->onHalf(), Qt::LeftButton);
    EXPECT_TRUE(DebugLog::instance().on());
    EXPECT_TRUE(saved());
    // The log is stopped directly while the setting still says on, so the second click has
    // something to restore.
    DebugLog::instance().set(false, folder.path());
    forgetSaved();
    QTest::mouseClick(view.debugLoggingSwitch()->onHalf(), Qt::LeftButton);
    EXPECT_TRUE(DebugLog::instance().on());
    EXPECT_TRUE(saved());
    QTest::mouseClick(view.debugLoggingSwitch()->offHalf(), Qt::LeftButton);
    EXPECT_FALSE(DebugLog::instance().on());

    // What was saved is what the settings hold.
    store().flush();
    // The second argument is what load falls back on. Animate is on by default, so reading it as
    // false shows that the stored document was read and not the fallback.
    const Settings stored = store().load(QStringLiteral("settings"), Settings {});
    EXPECT_TRUE(stored.keepAwake);
    EXPECT_FALSE(stored.animateIcon);
    EXPECT_FALSE(stored.debugLogging);
    controller->awake().set(false);
}

TEST_F(SettingsPageTest, WithoutAStoreTheSwitchesStillApply)
{
    AppController::Parts parts;
    // Neither a store nor a compute is put into the parts, so the page must be built and the
    // clicks applied with both of them null.
    parts.model = std::make_unique<AppModel>(nullptr);
    AppController bare(
        std::move(parts), [](const Question&) { return false; }, [](const Notice&) {});
    SettingsView view(&bare);
    QTest::mouseClick(view.animateIconSwitch()->offHalf(), Qt::LeftButton);
    EXPECT_FALSE(bare.model().settings().animateIcon);
    EXPECT_FALSE(bare.mood().animate());
}

TEST_F(SettingsPageTest, TheLanguageMenuKeepsAnUnknownCurrentLanguageFirst)
{
    const QStringList all = SettingsView::languageChoices(QStringLiteral("English"));
    // The checks below read index 2 and may fall back on index 1, so three languages are the least
    // this test can work with.
    ASSERT_GT(all.size(), 2);
    // Compared as sets because the choices are ordered by their shown names, which need not be the
    // order of Languages::all().
    EXPECT_EQ(QSet<QString>(all.cbegin(), all.cend()),
        QSet<QString>(Languages::all().cbegin(), Languages::all().cend()));
    // A known current language is not moved to the front: with the third one current, the list is
    // the same as with English current.
    EXPECT_EQ(SettingsView::languageChoices(all.at(2)), all);
    QStringList kept = all;
    kept.prepend(QStringLiteral("Klingon"));
    EXPECT_EQ(SettingsView::languageChoices(QStringLiteral("Klingon")), kept);

    model().changeSettings([](Settings& settings) { settings.mainLanguage = QStringLiteral("Klingon"); });
    SettingsView view(controller.get());
    EXPECT_EQ(view.languageButton()->face(), L10n::languageName(QStringLiteral("Klingon")));
    // The signal is emitted by hand in place of a real opening, so that the menu is up to date
    // before its actions are read.
    emit view.languageButton()->aboutToOpen();
    const QList<QAction*> items = view.languageButton()->menu()->actions();
    ASSERT_EQ(items.size(), kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i)
        EXPECT_EQ(items.at(i)->text(), L10n::listedName(kept.at(i)));

    // The language already set changes nothing and saves nothing.
    forgetSaved();
    // The first item is the unknown language itself, which is the current one.
    items.first()->trigger();
    EXPECT_EQ(model().settings().mainLanguage, QStringLiteral("Klingon"));
    EXPECT_FALSE(saved());

    // Another one is stored and shown; the unknown one leaves the menu.
    const QString german
        = all.at(all.indexOf(QStringLiteral("German")) >= 0 ? all.indexOf(QStringLiteral("German")) : 1);
    // The position is looked up in kept, not in all, because this menu was filled with the unknown
    // language in front and each known one sits one place further down.
    items.at(kept.indexOf(german))->trigger();
    EXPECT_EQ(model().settings().mainLanguage, german);
    EXPECT_TRUE(saved());
    EXPECT_EQ(view.languageButton()->face(), L10n::languageName(german));
    emit view.languageButton()->aboutToOpen();
    EXPECT_EQ(view.languageButton()->menu()->actions().size(), all.size());
}

// The menu lists the languages by their names as the interface shows them, sorted as the
// interface language sorts: in French "Allemand" comes before "Anglais", though German's English
// name comes after English.
TEST_F(SettingsPageTest, TheLanguageMenuFollowsTheNamesAsShown)
{
    for (const QString& interface : { QStringLiteral("English"), QStringLiteral("French") }) {
        // This must come first in the loop: the shown names, the order of the choices and the
        // collator's locale all depend on the language in use.
        L10n::use(interface);
        const QStringList choices = SettingsView::languageChoices(interface);
        ASSERT_EQ(choices.size(), Languages::all().size()) << interface.toStdString();
        QCollator collator(L10n::locale());
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        for (qsizetype i = 1; i < choices.size(); ++i)
            EXPECT_LE(
                collator.compare(L10n::listedName(choices.at(i - 1)), L10n::listedName(choices.at(i))), 0)
                << interface.toStdString() << ": " << L10n::listedName(choices.at(i - 1)).toStdString()
                << " before " << L10n::listedName(choices.at(i)).toStdString();
    }
    // The loop ended with French in use, which these two checks need: Allemand sorts before
    // Anglais and Espagnol before Estonien, while the English names sort the other way round in
    // both pairs.
    const QStringList french = SettingsView::languageChoices(QStringLiteral("French"));
    EXPECT_LT(french.indexOf(QStringLiteral("German")), french.indexOf(QStringLiteral("English")));
    EXPECT_LT(french.indexOf(QStringLiteral("Spanish")), french.indexOf(QStringLiteral("Estonian")));
    L10n::use(QStringLiteral("English"));
}

TEST_F(SettingsPageTest, UpdatesAndVersionAndTheModelSettingsBelow)
{
    SettingsView view(controller.get());
    ASSERT_EQ(controller->updates().state(), UpdateState::idle());
    EXPECT_TRUE(view.checkButton()->isEnabled());
    EXPECT_EQ(view.checkButton()->text(), QStringLiteral("Check for updates"));
    EXPECT_EQ(view.versionLabel()->text(), QStringLiteral("Version ") + AppInfo::version());
    EXPECT_NE(view.computeView(), nullptr);

    // The button follows the updater as it tells of a change.
    view.checkButton()->setEnabled(false);
    emit controller->updates().stateChanged();
    EXPECT_TRUE(view.checkButton()->isEnabled());
    EXPECT_TRUE(SettingsView::mayCheck(UpdateState::idle()));
    EXPECT_FALSE(SettingsView::mayCheck(UpdateState::checking()));
    EXPECT_FALSE(SettingsView::mayCheck(UpdateState::downloading(QStringLiteral("2.0"))));
    EXPECT_FALSE(SettingsView::mayCheck(UpdateState::staged(QStringLiteral("2.0"))));

    // The back button leads to the return route kept in the model, so that route is set to
    // something other than the page being left.
    model().setSettingsReturn(Route::training());
    model().setRoute(Route::settings());
    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    EXPECT_EQ(model().route(), Route::training());
}

} // namespace
} // namespace tovanel

// Qt's own texts (a notice's standard buttons) follow the interface language chosen in Settings,
// from the system's Qt translations, while the program runs.
#include "app/alerts.h"
#include "app/app_controller.h"
#include "fake_clock.h"
#include "model/app_model.h"
#include "screenshots.h"
#include "store/store.h"
#include "store/symmetric_key.h"
#include "text/l10n.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

class QtTextsTest : public ::testing::Test {
protected:
    QtTextsTest()
    {
        AppController::Parts parts;
        parts.store = std::make_unique<Store>(folder_.path(), *SymmetricKey::random(), clock_);
        parts.model = std::make_unique<AppModel>(parts.store.get());
        controller_ = std::make_unique<AppController>(
            std::move(parts), [](const Question&) { return false; }, [](const Notice&) {});
        closeNotices();
    }

    ~QtTextsTest() override
    {
        closeNotices();
        controller_->model().setMainLanguage(QStringLiteral("English"));
    }

    // Notices left open, by this test or an earlier one in the same program.
    static void closeNotices()
    {
        QList<QPointer<QMessageBox>> open;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window))
                open.append(box);
        }
        for (const QPointer<QMessageBox>& box : open)
            delete box.data();
    }

    void choose(const char* language)
    {
        controller_->model().setMainLanguage(QString::fromUtf8(language));
        // Qt tells open windows of the new translation through posted events.
        QCoreApplication::sendPostedEvents();
    }

    // The Close button of the one notice on screen.
    QString closeOfANotice()
    {
        QMessageBox* box = openNotice();
        if (!box || !box->button(QMessageBox::Close))
            return QStringLiteral("(no notice)");
        return box->button(QMessageBox::Close)->text();
    }

    // The notice on screen, offered as the program offers one when there is none.
    QMessageBox* openNotice()
    {
        QMessageBox* box = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QMessageBox*>(window))
                box = found;
        }
        if (!box) {
            // The program's own texts in the same language, as the acting-again notice has them.
            Alerts::offer(
                Notice { L10n::text(QStringLiteral("Acting again since Tovanel started")),
                    L10n::text(QStringLiteral("Act was left on, so these behaviors click and type in "
                                              "other programs again:\n{behaviors}"),
                        { { QStringLiteral("behaviors"), QStringLiteral("Confirm dialogs") } }),
                    L10n::text(QStringLiteral("Stop acting")), Notice::Level::warning },
                {});
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* found = qobject_cast<QMessageBox*>(window))
                    box = found;
            }
        }
        return box;
    }

private:
    QTemporaryDir folder_;
    FakeClock clock_;
    std::unique_ptr<AppController> controller_;
};

TEST_F(QtTextsTest, ANoticesStandardButtonReadsInTheChosenLanguageAndSwitchesBack)
{
    ASSERT_EQ(closeOfANotice(), QStringLiteral("Close"));
    // The open notice follows each change, and a new one starts in the language chosen.
    choose("German");
    EXPECT_EQ(closeOfANotice(), QStringLiteral("Schließen"));
    choose("French");
    EXPECT_EQ(closeOfANotice(), QStringLiteral("Fermer"));
    choose("English");
    EXPECT_EQ(closeOfANotice(), QStringLiteral("Close"));
    choose("German");
    closeNotices();
    EXPECT_EQ(closeOfANotice(), QStringLiteral("Schließen"));
    testing::keepScreenshot(openNotice(), QStringLiteral("notice_de"));
}

struct Translated {
    const char* name;
    const char* language;
    const char* close;
};

class QtTextsIn : public QtTextsTest, public ::testing::WithParamInterface<Translated> { };

// Codes that Qt names otherwise (zh-Hans as zh_CN, pt-BR as pt_BR), and a language Qt has no
// translation for, which shows Qt's English rather than the language chosen before it.
TEST_P(QtTextsIn, CloseReads)
{
    choose("German");
    choose(GetParam().language);
    EXPECT_EQ(closeOfANotice(), QString::fromUtf8(GetParam().close));
}

INSTANTIATE_TEST_SUITE_P(Languages, QtTextsIn,
    ::testing::Values(Translated { "ChineseSimplified", "Chinese (Simplified)", "关闭" },
        Translated { "ChineseTraditional", "Chinese (Traditional)", "關閉" },
        Translated { "PortugueseBrazil", "Portuguese (Brazil)", "Fechar" },
        Translated { "Japanese", "Japanese", "閉じる" },
        Translated { "SlovenianWithoutAQtTranslation", "Slovenian", "Close" }),
    [](const ::testing::TestParamInfo<Translated>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel

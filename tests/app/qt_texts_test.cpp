// Qt's own texts follow the interface language chosen in Settings while the program runs: the
// buttons of notices and the entries of text fields' menus in the catalogue's words in every
// language, Qt's other texts from the system's Qt translations, and shortcuts spelt alike in menus
// and in the catalogue's texts.
#include "app/alerts.h"
#include "app/app_controller.h"
#include "fake_clock.h"
#include "model/app_model.h"
#include "screenshots.h"
#include "store/store.h"
#include "store/symmetric_key.h"
#include "text/l10n.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cctype>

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

    // The button that only closes the one notice on screen.
    QString closeOfANotice()
    {
        QMessageBox* box = openNotice();
        if (!box || !box->escapeButton())
            return QStringLiteral("(no notice)");
        return box->escapeButton()->text();
    }

    // The one button of a notice told without a button of its own, read as the notice shows.
    static QString okOfANotice()
    {
        struct Reader : QObject {
            QString read = QStringLiteral("(no notice)");
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                auto* box = qobject_cast<QMessageBox*>(watched);
                if (box && event->type() == QEvent::Show) {
                    read = box->buttons().size() == 1
                        ? box->buttons().first()->text()
                        : QStringLiteral("(%1 buttons)").arg(box->buttons().size());
                    QTimer::singleShot(0, box, [box] { box->done(0); });
                }
                return false;
            }
        } reader;
        QCoreApplication::instance()->installEventFilter(&reader);
        Alerts::tellModally({ QStringLiteral("Tovanel"), {}, {}, Notice::Level::information });
        QCoreApplication::instance()->removeEventFilter(&reader);
        return reader.read;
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

TEST_F(QtTextsTest, ANoticesButtonsReadInTheLanguageChosenWhenItOpens)
{
    ASSERT_EQ(closeOfANotice(), QStringLiteral("Close"));
    EXPECT_EQ(okOfANotice(), QStringLiteral("OK"));
    choose("German");
    closeNotices();
    EXPECT_EQ(closeOfANotice(), QStringLiteral("Schließen"));
    testing::keepScreenshot(openNotice(), QStringLiteral("notice_de"));
    choose("English");
    closeNotices();
    EXPECT_EQ(closeOfANotice(), QStringLiteral("Close"));
}

struct Translated {
    const char* name;
    const char* language;
    const char* close;
};

class QtTextsIn : public QtTextsTest, public ::testing::WithParamInterface<Translated> { };

// What Qt draws by itself (a dialog's standard button) comes from the system's Qt translation:
// codes that Qt names otherwise (zh-Hans as zh_CN, pt-BR as pt_BR), and a language Qt has no
// translation for, which shows Qt's English rather than the language chosen before it.
TEST_P(QtTextsIn, QtsOwnCloseReads)
{
    choose("German");
    choose(GetParam().language);
    QDialogButtonBox buttons(QDialogButtonBox::Close);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Close)->text(), QString::fromUtf8(GetParam().close));
}

INSTANTIATE_TEST_SUITE_P(Languages, QtTextsIn,
    ::testing::Values(Translated { "ChineseSimplified", "Chinese (Simplified)", "关闭" },
        Translated { "ChineseTraditional", "Chinese (Traditional)", "關閉" },
        Translated { "PortugueseBrazil", "Portuguese (Brazil)", "Fechar" },
        Translated { "Japanese", "Japanese", "閉じる" },
        Translated { "SlovenianWithoutAQtTranslation", "Slovenian", "Close" }),
    [](const ::testing::TestParamInfo<Translated>& info) { return std::string(info.param.name); });

struct Language {
    std::string name;
    std::string code;
};

// Every language of the list but the source one.
std::vector<Language> translatedLanguages()
{
    QFile file(QDir(QStringLiteral(TOVANEL_LANG_SOURCE)).filePath(QStringLiteral("languages.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<Language> all;
    for (const QJsonValue& value :
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("languages")).toArray()) {
        const QJsonObject language = value.toObject();
        if (!language.value(QStringLiteral("source")).toBool())
            all.push_back({ language.value(QStringLiteral("name")).toString().toStdString(),
                language.value(QStringLiteral("code")).toString().toStdString() });
    }
    return all;
}

// An entry of a text field's menu: its words, and its shortcut as the menu writes it.
struct MenuEntry {
    QString label;
    QString keys;
};

// The entries of the menu a right click on `target` opens for `field`, the menu closed again.
QList<MenuEntry> fieldMenu(QWidget* field, QWidget* target)
{
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4), target->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(target, &click);
    QMenu* menu = field->findChild<QMenu*>();
    if (!menu)
        return {};
    QList<MenuEntry> entries;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const QString text = action->text();
        const qsizetype tab = text.indexOf(u'\t');
        QString label = text.left(tab);
        label.replace(QStringLiteral("&&"), QStringLiteral("&"));
        entries.append({ label, tab < 0 ? QString() : text.mid(tab + 1) });
    }
    delete menu;
    return entries;
}

class QtWordsIn : public QtTextsTest, public ::testing::WithParamInterface<Language> { };

// In every language: a notice's Close and OK and the entries of every kind of text field's menu
// are the table's words, never Qt's English for want of a Qt translation; every shortcut a menu
// shows is spelt with the key names the catalogue's texts use, as are the shortcuts those texts
// name.
TEST_P(QtWordsIn, NoticesAndTextFieldMenusSpeakTheLanguageAndSpellKeysAsTheTexts)
{
    choose(GetParam().name.c_str());
    ASSERT_NE(L10n::locale().language(), QLocale::English);
    const QStringList words
        = { QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Cut"), QStringLiteral("Copy"),
              QStringLiteral("Paste"), QStringLiteral("Delete"), QStringLiteral("Select All") };
    for (const QString& key : words + QStringList { QStringLiteral("Close") })
        EXPECT_NE(L10n::text(key), key) << "the table leaves " << key.toStdString() << " in English";

    closeNotices();
    EXPECT_EQ(closeOfANotice(), L10n::text(QStringLiteral("Close")));
    EXPECT_EQ(okOfANotice(), L10n::text(QStringLiteral("OK")));

    QStringList expected;
    for (const QString& key : words)
        expected.append(L10n::text(key));
    QLineEdit line(QStringLiteral("Team chat"));
    QTextEdit area(QStringLiteral("Team chat"));
    QPlainTextEdit plain(QStringLiteral("Team chat"));
    const struct {
        const char* kind;
        QWidget* field;
        QWidget* target;
    } fields[] = { { "line", &line, &line }, { "text area", &area, area.viewport() },
        { "plain text area", &plain, plain.viewport() } };
    for (const auto& one : fields) {
        const QList<MenuEntry> entries = fieldMenu(one.field, one.target);
        QStringList labels;
        for (const MenuEntry& entry : entries) {
            labels.append(entry.label);
            // Written in the names the catalogue uses, which are Qt's untranslated ones.
            if (!entry.keys.isEmpty()) {
                EXPECT_EQ(entry.keys,
                    QKeySequence::fromString(entry.keys, QKeySequence::PortableText)
                        .toString(QKeySequence::PortableText))
                    << one.kind << ": " << entry.label.toStdString();
            }
        }
        EXPECT_EQ(labels, expected) << one.kind;
    }

    // The main menu's shortcuts, drawn by Qt, and the texts that name them.
    const QString quit = QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText);
    const QString stop
        = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Backspace).toString(QKeySequence::NativeText);
    EXPECT_EQ(quit, QStringLiteral("Ctrl+Q"));
    EXPECT_EQ(QKeySequence(QKeySequence::Redo).toString(QKeySequence::NativeText),
        QKeySequence(QKeySequence::Redo).toString(QKeySequence::PortableText));
    EXPECT_TRUE(L10n::text(
        QStringLiteral("This desktop has no tray, so closing the window only puts it out of sight: Tovanel "
                       "goes on watching and acting. Start Tovanel again to bring the window back; to stop "
                       "Tovanel, bring it back and choose Quit Tovanel (Ctrl+Q)."))
                    .contains(quit));
    EXPECT_TRUE(
        L10n::text(QStringLiteral("Ctrl+Alt+Backspace stops acting only while a Tovanel window is active."))
            .contains(stop))
        << stop.toStdString();
    const QString newLine = QKeySequence(Qt::SHIFT | Qt::Key_Return).toString(QKeySequence::NativeText);
    EXPECT_TRUE(L10n::text(
        QStringLiteral("Tell the model about this area… Press Return to send, Shift+Return for a new line."))
                    .contains(newLine))
        << newLine.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, QtWordsIn, ::testing::ValuesIn(translatedLanguages()),
    [](const ::testing::TestParamInfo<Language>& info) {
        std::string name;
        for (const char c : info.param.code)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

} // namespace
} // namespace tovanel

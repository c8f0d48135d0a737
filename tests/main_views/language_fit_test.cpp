// Every text the main window, a face of each kind, settings, the training page, the area picker's
// bar, a floating window and a notice draw, in every language of the list, must fit the widget that
// draws it: nothing cut at an edge, nothing shortened with "…" unless the widget says the whole in
// its tooltip, no Latin letter drawn in a Han face, and the two halves of every Off/On switch
// side by side. A made-up language whose texts are 40 % longer than the English and marked ⟦…⟧ runs
// the same walk and also finds any text shown outside the catalogue (English left over).
#include "views_fixture.h"

#include "training_fixture.h"

#include "fake_acting.h"
#include "text_walk.h"

#include "app/alerts.h"
#include "app/floating_windows.h"
#include "app/main_window_controller.h"
#include "text/l10n.h"
#include "training/training.h"
#include "training/training_services.h"
#include "ui/area_picker/area_bar.h"
#include "ui/area_picker/area_picker.h"
#include "ui/controls/off_on.h"
#include "ui/theme.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <algorithm>
#include <iostream>

namespace tovanel::testing {
namespace {

const QString open = QStringLiteral("⟦");
const QString close = QStringLiteral("⟧");
const QString pseudoName = QStringLiteral("Pseudo");

QString sourceFolder()
{
    return QStringLiteral(TOVANEL_LANG_SOURCE);
}

QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The source catalogue's pieces: each its English text, its key where that differs, its plural forms.
QJsonArray englishPieces()
{
    return readJson(QDir(sourceFolder()).filePath(QStringLiteral("strings.json")))
        .value(QStringLiteral("strings"))
        .toArray();
}

// An English template 40 % longer and marked: each word grows by two fifths of itself (repeating
// its own letters, so a long word stays one long word), placeholders stay as they are.
QString lengthened(const QString& english)
{
    static const QRegularExpression piece(QStringLiteral("\\{[^{}\\s]+\\}|\\p{L}+"));
    QString out;
    qsizetype at = 0;
    for (auto match = piece.globalMatch(english); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        out += english.mid(at, found.capturedStart() - at);
        QString word = found.captured();
        if (!word.startsWith(u'{')) {
            const qsizetype more = (word.size() * 2 + 4) / 5;
            for (qsizetype i = 0; i < more; ++i)
                word += word.at(i % word.size()).toLower();
        }
        out += word;
        at = found.capturedEnd();
    }
    out += english.mid(at);
    return open + out + close;
}

// The pieces of a language's texts that end in "…", between placeholders: a drawn text ending in
// one of them ends as its translation does, not because it was shortened to fit.
QStringList ellipsisEnds(const QJsonObject& strings)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{[^{}\\s]+\\}"));
    QStringList ends;
    const auto add = [&](const QString& text) {
        const QStringList parts = text.split(placeholder);
        if (!parts.isEmpty() && parts.last().endsWith(u'…'))
            ends.append(parts.last());
    };
    for (auto entry = strings.begin(); entry != strings.end(); ++entry) {
        const QJsonObject value = entry.value().toObject();
        add(value.value(QStringLiteral("text")).toString());
        const QJsonObject forms = value.value(QStringLiteral("forms")).toObject();
        for (auto form = forms.begin(); form != forms.end(); ++form)
            add(form.value().toString());
        const QJsonObject plural = value.value(QStringLiteral("plural")).toObject();
        for (auto form = plural.begin(); form != plural.end(); ++form)
            add(form.value().toString());
    }
    ends.append(QStringLiteral("…"));
    return ends;
}

// The outside data the views below show as they are: names given by the user, chat lines, window
// titles, a model's answers, the model and its server. Text made of these, of numbers and of
// signs is no English left over.
const QStringList& outsideData()
{
    static const QStringList data = {
        QStringLiteral("Chats"),
        QStringLiteral("Team chat"),
        QStringLiteral("Accept invites"),
        QStringLiteral("Team — general"),
        QStringLiteral("Chat"),
        QStringLiteral("Jonas"),
        QStringLiteral("Aiko"),
        QStringLiteral("Guten Morgen zusammen!"),
        QStringLiteral("Good morning, everyone!"),
        QStringLiteral("今日の会議は何時からですか？"),
        QStringLiteral("What time does today's meeting start?"),
        QStringLiteral("The grey bubbles on the left are the other people."),
        QStringLiteral("Understood: the grey messages on the left only."),
        QStringLiteral("Should the sender's name stay in front?"),
        QStringLiteral("Click Accept on every invite."),
        QStringLiteral("- Translate every message."),
        // The codes the reply row shows for the chat's languages.
        QStringLiteral("DE JA"),
        // The product's name, the same in every language.
        QStringLiteral("Tovanel"),
    };
    return data;
}

// The words of the outside data and of the languages' own names (which every language lists as
// they are written in that language).
const QSet<QString>& outsideWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> made;
        static const QRegularExpression word(QStringLiteral("\\p{L}+"));
        QStringList sources = outsideData();
        const QJsonArray languages = readJson(QDir(sourceFolder()).filePath(QStringLiteral("languages.json")))
                                         .value(QStringLiteral("languages"))
                                         .toArray();
        for (const QJsonValue& language : languages)
            sources.append(language.toObject().value(QStringLiteral("own")).toString());
        sources.append(pseudoName);
        for (const QString& source : std::as_const(sources)) {
            for (auto match = word.globalMatch(source); match.hasNext();)
                made.insert(match.next().captured());
        }
        return made;
    }();
    return words;
}

struct Language {
    QString name;
    QString code;
};

class LanguageFit : public ViewsTest {
protected:
    static void SetUpTestSuite()
    {
        // The real tables beside a made-up one, read from a folder of the test's own.
        folder_ = new QTemporaryDir;
        ASSERT_TRUE(folder_->isValid());
        const QDir source(sourceFolder());
        for (const QString& name : source.entryList({ QStringLiteral("*.json") }, QDir::Files))
            ASSERT_TRUE(QFile::copy(source.filePath(name), QDir(folder_->path()).filePath(name)));

        // Every table holds every key the program asks for; the English of a key is its piece in
        // the source catalogue where it has one, else the key itself.
        QHash<QString, QJsonObject> pieces;
        for (const QJsonValue& piece : englishPieces()) {
            const QJsonObject english = piece.toObject();
            pieces.insert(english.value(QStringLiteral("key"))
                              .toString(english.value(QStringLiteral("text")).toString()),
                english);
        }
        const QJsonObject keys = readJson(source.filePath(QStringLiteral("de.json")))
                                     .value(QStringLiteral("strings"))
                                     .toObject();
        QJsonObject pseudo;
        for (auto key = keys.begin(); key != keys.end(); ++key) {
            const QJsonObject english = pieces.value(key.key());
            QJsonObject entry;
            if (key.value().toObject().contains(QStringLiteral("forms"))) {
                QJsonObject plural = english.value(QStringLiteral("plural")).toObject();
                if (plural.isEmpty())
                    plural.insert(QStringLiteral("other"), key.key());
                QJsonObject forms;
                for (auto form = plural.begin(); form != plural.end(); ++form)
                    forms.insert(form.key(), lengthened(form.value().toString()));
                entry.insert(QStringLiteral("forms"), forms);
            } else {
                const QString text = english.value(QStringLiteral("text")).toString(key.key());
                entry.insert(QStringLiteral("text"), lengthened(text));
            }
            pseudo.insert(key.key(), entry);
        }
        QFile table(QDir(folder_->path()).filePath(QStringLiteral("qps.json")));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.write(QJsonDocument(QJsonObject { { QStringLiteral("strings"), pseudo } }).toJson());
        table.close();

        QJsonObject list = readJson(source.filePath(QStringLiteral("languages.json")));
        QJsonArray languages = list.value(QStringLiteral("languages")).toArray();
        for (const QJsonValue& value : languages) {
            const QJsonObject language = value.toObject();
            if (!language.value(QStringLiteral("source")).toBool())
                all_.append({ language.value(QStringLiteral("name")).toString(),
                    language.value(QStringLiteral("code")).toString() });
        }
        languages.append(QJsonObject { { QStringLiteral("name"), pseudoName },
            { QStringLiteral("code"), QStringLiteral("qps") }, { QStringLiteral("own"), pseudoName },
            { QStringLiteral("plural"), QStringLiteral("one") } });
        list.insert(QStringLiteral("languages"), languages);
        QFile written(QDir(folder_->path()).filePath(QStringLiteral("languages.json")));
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(QJsonDocument(list).toJson());
        written.close();
        L10n::setFolderForTests(folder_->path());
        ASSERT_TRUE(L10n::loadTable(folder_->path(), QStringLiteral("qps")).has_value());
        ASSERT_EQ(L10n::pack().languages.size(), all_.size() + 2);
    }

    static void TearDownTestSuite()
    {
        L10n::setFolderForTests(QString());
        delete folder_;
        folder_ = nullptr;
    }

    void TearDown() override
    {
        model().setMainLanguage(QStringLiteral("English"));
        settle();
    }

    // A project with a translation behavior that has a log and an identification behavior that
    // acts, and a refine training of the first two answers into its conversation.
    void seed()
    {
        const QUuid chats = addProject(QStringLiteral("Chats"));
        team = addBehavior(chats, QStringLiteral("Team chat"), BehaviorKind::translation, true);
        model().updateBehavior(team, [](Behavior& b) {
            b.area.basis = Area::Basis::window;
            b.area.rect = QRectF(12, 80, 640, 420);
            b.area.window
                = WindowRef { std::nullopt, QStringLiteral("Chat"), QStringLiteral("Team — general"), {} };
            const auto said = [](const QString& name, const QString& language, const QString& original,
                                  const QString& translation, int minute) {
                return Line { QUuid::createUuid(), name, language, original, translation, std::nullopt,
                    QDateTime(QDate(2026, 12, 16), QTime(14, minute)) };
            };
            b.record.lines = {
                said(QStringLiteral("Jonas"), QStringLiteral("German"),
                    QStringLiteral("Guten Morgen zusammen!"), QStringLiteral("Good morning, everyone!"), 2),
                said(QStringLiteral("Aiko"), QStringLiteral("Japanese"),
                    QStringLiteral("今日の会議は何時からですか？"),
                    QStringLiteral("What time does today's meeting start?"), 4),
            };
            b.record.languages = { QStringLiteral("German"), QStringLiteral("Japanese") };
        });
        door = addBehavior(chats, QStringLiteral("Accept invites"), BehaviorKind::identification, true, true);
        model().updateBehavior(door, [](Behavior& b) {
            b.instructions = QStringLiteral("Click Accept on every invite.");
            b.area.rect = QRectF(200, 120, 480, 300);
        });

        QImage picture(480, 300, QImage::Format_RGB32);
        picture.fill(QColor(0x2b, 0x30, 0x3a));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        services.model = &model();
        services.engine = &engine();
        services.clock = &clock;
        services.ask = fake.ask(clock);
        training = std::make_shared<Training>(services, Training::Mode::refine(team),
            BehaviorKind::translation, QStringLiteral("Team chat"), Area(),
            QStringLiteral("- Translate every message."),
            QList<Shot> {
                Shot { QUuid::createUuid(), png, QDateTime(QDate(2026, 12, 16), QTime(14, 5, 9)), true } },
            std::nullopt, std::nullopt);
        training->setShown(0);
        fake.script.push_back(
            TrainingParts::answer(QStringLiteral("Understood: the grey messages on the left only."),
                QStringLiteral("Should the sender's name stay in front?")));
        training->setInput(QStringLiteral("The grey bubbles on the left are the other people."));
        training->send();
        ASSERT_TRUE(spinUntil([&] { return !training->busy(); }));
    }

    // Switches the interface language live and lets the views that rebuild themselves do so.
    void use(const QString& name)
    {
        model().setMainLanguage(name);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            settle();
        }
        const QString code = name == pseudoName ? QStringLiteral("qps") : [&] {
            for (const Language& language : std::as_const(all_))
                if (language.name == name)
                    return language.code;
            return QString();
        }();
        QJsonObject strings = readJson(QDir(folder_->path()).filePath(code + QStringLiteral(".json")))
                                  .value(QStringLiteral("strings"))
                                  .toObject();
        QJsonObject english;
        for (const QJsonValue& piece : englishPieces())
            english.insert(piece.toObject()
                               .value(QStringLiteral("key"))
                               .toString(piece.toObject().value(QStringLiteral("text")).toString()),
                piece);
        ends_ = ellipsisEnds(strings) + ellipsisEnds(english);
        language_ = name;
    }

    // Walks a window and notes every text that does not fit, and in the made-up language every
    // text outside its marks.
    void check(QWidget* window, const QString& view)
    {
        walkTexts(window, [&](QWidget* widget, const QList<DrawnText>& texts) {
            if (texts.isEmpty())
                return;
            const QString where = language_ + u' ' + view + QStringLiteral(": ") + widgetPath(widget);
            QString whole;
            for (const DrawnText& drawn : texts) {
                whole += drawn.text;
                if (const QString cut = cutShort(drawn); !cut.isEmpty())
                    failures.append(where + QStringLiteral(": ") + cut);
                if (shortened(drawn.text, widget))
                    failures.append(QStringLiteral("%1: \"%2\" is shortened").arg(where, drawn.text));
                if (const QString face = hanFaceOnLatin(drawn); !face.isEmpty())
                    failures.append(
                        QStringLiteral("%1: \"%2\" draws Latin letters in %3").arg(where, drawn.text, face));
            }
            if (language_ == pseudoName) {
                // A widget turned right to left (to put an icon after its word) draws the marks
                // of a left-to-right text at the line's ends mirrored, in runs from the left: the
                // closing mark's run comes first.
                if (widget->isRightToLeft()) {
                    for (QChar& c : whole)
                        c = c == open.front() ? close.front() : c == close.front() ? open.front() : c;
                }
                if (const QString left = leftOver(whole, widget); !left.isEmpty())
                    failures.append(QStringLiteral("%1: \"%2\" shows \"%3\" outside the catalogue")
                                        .arg(where, whole, left));
            }
        });
        // The two halves of a switch touch: a gap would make them read as two buttons.
        for (OffOn* choice : window->findChildren<OffOn*>()) {
            if (!choice->isVisible())
                continue;
            const QRect off = choice->offHalf()->geometry();
            const QRect on = choice->onHalf()->geometry();
            const int gap = std::max(on.left() - off.right(), off.left() - on.right()) - 1;
            if (gap != 0)
                failures.append(QStringLiteral("%1 %2: the Off and On halves of %3 stand %4 px apart")
                                    .arg(language_, view, widgetPath(choice))
                                    .arg(gap));
        }
    }

    // The face that draws Latin letters of a text where the font's Han face (the second family,
    // for Japanese, Chinese and Korean) took them from the face listed first; nothing otherwise.
    static QString hanFaceOnLatin(const DrawnText& drawn)
    {
        const QStringList families = drawn.font.families();
        if (families.size() < 2)
            return {};
        const auto faceOf = [](const QString& text, const QFont& font) {
            QTextLayout layout(text, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            QStringList faces;
            for (const QGlyphRun& run : layout.glyphRuns())
                faces.append(run.rawFont().familyName());
            return faces.join(u'+');
        };
        QFont first = drawn.font;
        first.setFamilies({ families.first() });
        static const QRegularExpression latin(QStringLiteral("\\p{Latin}+"));
        for (auto match = latin.globalMatch(drawn.text); match.hasNext();) {
            const QString word = match.next().captured();
            const QString face = faceOf(word, drawn.font);
            if (face != faceOf(word, first))
                return face;
        }
        return {};
    }

    // A text cut short with "…" to fit, where the widget does not give the whole in its tooltip.
    bool shortened(const QString& text, QWidget* widget) const
    {
        const QString trimmed = text.trimmed();
        if (!trimmed.endsWith(u'…'))
            return false;
        for (const QString& end : ends_) {
            if (trimmed.endsWith(end) || end.endsWith(trimmed))
                return false;
        }
        // Eliding on purpose: the whole stands in the tooltip.
        const QString kept = trimmed.chopped(1).trimmed();
        return kept.isEmpty() || !widget->toolTip().contains(kept.toHtmlEscaped());
    }

    // What a widget shows outside the made-up language's marks that is neither outside data, nor
    // numbers and signs, nor an area's size and place (whose joining words are fixed in English).
    static QString leftOver(const QString& whole, QWidget* widget)
    {
        QString outside;
        int depth = 0;
        for (const QChar c : whole) {
            if (c == open.front()) {
                ++depth;
            } else if (c == close.front()) {
                if (depth == 0)
                    return QStringLiteral("a closing mark without its opening one");
                --depth;
            } else if (depth == 0) {
                outside += c;
            }
        }
        if (depth != 0)
            return QStringLiteral("an opening mark without its end (cut)");
        // An area's size and place join their numbers with fixed English words.
        static const QRegularExpression area(QStringLiteral("-?\\d+ × -?\\d+ at -?\\d+, -?\\d+"));
        // A token with a digit or a slash in it (an address, a model's id, a version) is no word.
        static const QRegularExpression identifier(QStringLiteral("\\S*[\\d/]\\S*"));
        outside.remove(area);
        outside.remove(identifier);
        static const QRegularExpression letters(QStringLiteral("\\p{L}{2,}"));
        for (auto match = letters.globalMatch(outside); match.hasNext();) {
            const QString word = match.next().captured();
            if (outsideWords().contains(word) || widget->toolTip().contains(word))
                continue;
            // The start of a word of outside data, cut short on purpose.
            bool start = false;
            for (const QString& known : outsideWords())
                start = start || known.startsWith(word);
            if (!start)
                return word;
        }
        return {};
    }

    QUuid team;
    QUuid door;
    ScriptedModel fake;
    TrainingServices services;
    std::shared_ptr<Training> training;
    QStringList failures;

    static inline QTemporaryDir* folder_ = nullptr;
    static inline QList<Language> all_;
    QStringList ends_;
    QString language_;
};

TEST_F(LanguageFit, EveryTextFitsInEveryLanguageAndTheLongerMarkedOneShowsNoEnglish)
{
    QElapsedTimer took;
    took.start();
    seed();
    tovanel::FakeInput input;
    engine().hands().setDesktop({ nullptr, nullptr, &input, nullptr });
    MainWindowController window(controller.get());
    window.window()->resize(1216, 800);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    controller->floating().floatWindow(team);
    FloatingPanel* panel = controller->floating().panel(team);
    ASSERT_NE(panel, nullptr);

    QStringList names;
    for (const Language& language : std::as_const(all_))
        names.append(language.name);
    names.append(pseudoName);
    for (const QString& name : std::as_const(names)) {
        use(name);
        model().setTraining(nullptr);
        model().setRoute(Route::behaviors());
        model().setSelectedBehavior(team);
        settle();
        check(window.window(), QStringLiteral("translation face"));
        model().setSelectedBehavior(door);
        settle();
        check(window.window(), QStringLiteral("identification face"));
        model().setRoute(Route::settings());
        settle();
        check(window.window(), QStringLiteral("settings"));
        model().setTraining(training);
        model().setRoute(Route::training());
        settle();
        check(window.window(), QStringLiteral("training"));
        check(panel, QStringLiteral("floating window"));

        {
            AreaPicker picker(L10n::text(QStringLiteral("New behavior")), std::nullopt,
                L10n::text(QStringLiteral("Next")),
                ScreenServices { nullptr, nullptr, nullptr, [] { return true; } });
            picker.begin(std::nullopt, [](std::optional<AreaPicker::Chosen>) {});
            settle();
            check(picker.bar(), QStringLiteral("area picker"));
            picker.cancel();
            settle();
        }

        settle();
    }
    // The notices last: each logs its acting again into the identification face's log, in the
    // language of its time, which the walks above are not to read.
    for (const QString& name : std::as_const(names)) {
        use(name);
        const std::optional<Notice> notice = controller->actingAgain();
        ASSERT_TRUE(notice);
        Alerts::offer(*notice, [] {});
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                check(box, QStringLiteral("notice"));
                box->done(0);
                box->hide();
            }
        }
        settle();
    }
    engine().hands().setDesktop({});
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " texts do not fit or are not translated:\n"
                                    << failures.join(u'\n').toStdString();
    std::cout << "[ walk    ] " << names.size() << " languages in " << took.elapsed() << " ms\n";
}

// Han characters take the forms of the interface's language: Japanese kanji from the Japanese face,
// Chinese hanzi from the Chinese one, whatever the system's fallback would pick for all of them;
// Latin letters stay in the system's own face.
TEST_F(LanguageFit, HanCharactersTakeTheFormsOfTheInterfaceLanguage)
{
    const struct {
        const char* language;
        const char* face;
    } cases[] = { { "Japanese", "Noto Sans CJK JP" }, { "Chinese (Simplified)", "Noto Sans CJK SC" },
        { "Chinese (Traditional)", "Noto Sans CJK TC" }, { "Korean", "Noto Sans CJK KR" } };
    for (const auto& one : cases) {
        model().setMainLanguage(QString::fromUtf8(one.language));
        QTextLayout layout(QStringLiteral("会議"), Theme::body());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        ASSERT_FALSE(runs.isEmpty());
        EXPECT_EQ(runs.first().rawFont().familyName(), QString::fromUtf8(one.face)) << one.language;
        EXPECT_EQ(QApplication::font().families(), Theme::body().families()) << one.language;
        // Latin letters keep the face they have in every other language.
        QTextLayout latin(QStringLiteral("Accept invites"), QApplication::font());
        latin.beginLayout();
        latin.createLine();
        latin.endLayout();
        ASSERT_FALSE(latin.glyphRuns().isEmpty());
        EXPECT_EQ(latin.glyphRuns().first().rawFont().familyName(),
            QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family())
            << one.language;
    }
}

} // namespace
} // namespace tovanel::testing

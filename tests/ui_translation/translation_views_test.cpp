#include "compute/compute.h"
#include "fake_clock.h"
#include "fake_model_server.h"
#include "model/app_model.h"
#include "paint_counter.h"
#include "run_on_loop.h"
#include "translation/reply.h"
#include "ui/theme.h"
#include "ui/translation/reply_row.h"
#include "ui/translation/translation_log.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace tovanel {
namespace {

using testing::spinUntil;

const QDateTime noon(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

Line line(const QString& name, const QString& language, const QString& original, const QString& translation,
    std::optional<QString> group = {}, int seconds = 0)
{
    return Line { QUuid::createUuid(), name, language, original, translation, std::move(group),
        noon.addSecs(seconds) };
}

// A model holding one translation behavior, and the reply written to it.
class ViewsTest : public ::testing::Test {
protected:
    ViewsTest()
    {
        // The pointer away from every window: a log under it holds still.
        QCursor::setPos(QPoint(-1000, -1000));
        const Project project = model.addProject();
        Behavior made;
        made.id = QUuid::createUuid();
        made.name = QStringLiteral("Chat");
        id = model.addBehavior(made, project.id)->id;
    }

    void setRecord(const TranslationRecord& record)
    {
        model.updateBehavior(id, [&record](Behavior& behavior) { behavior.record = record; });
    }
    void append(const Line& added)
    {
        model.updateBehavior(id, [&added](Behavior& behavior) { behavior.record.lines.append(added); });
    }
    TranslationRecord record() const { return model.behavior(id)->record; }

    static QStringList texts(QMenu* menu)
    {
        QStringList out;
        for (QAction* action : menu->actions())
            out.append(action->isSeparator() ? QStringLiteral("--") : action->text());
        return out;
    }

    FakeClock clock;
    AppModel model { nullptr };
    QUuid id;
    Reply reply { clock };
};

// ---- The reply row -----------------------------------------------------------------------------

TEST_F(ViewsTest, GroupMenuOnlyWithGroupsAndItsDotFollowsUnseenGroups)
{
    ReplyRow row(model, nullptr, id, reply, false);
    row.resize(600, 40);
    EXPECT_TRUE(row.groupFace()->isHidden());

    TranslationRecord withGroups;
    withGroups.groups
        = { GroupRecord { QStringLiteral("Work"), {}, 1 }, GroupRecord { QStringLiteral("R&D"), {}, 1 } };
    setRecord(withGroups);
    EXPECT_FALSE(row.groupFace()->isHidden());
    EXPECT_EQ(row.groupFace()->faceText(), QStringLiteral("All"));

    row.groupMenu()->actions().at(2)->trigger();
    EXPECT_EQ(reply.group(), QStringLiteral("Work"));
    EXPECT_EQ(row.groupFace()->faceText(), QStringLiteral("Work"));
    EXPECT_FALSE(row.groupFace()->dot());

    clock.advanceMs(1000);
    append(line(QStringLiteral("Ana"), QStringLiteral("Spanish"), QStringLiteral("hola"),
        QStringLiteral("hi"), QStringLiteral("R&D"), 60));
    EXPECT_TRUE(row.groupFace()->dot());
    // An ampersand in a group's name is shown, not taken as a shortcut.
    EXPECT_EQ(texts(row.groupMenu()),
        (QStringList { QStringLiteral("All"), QStringLiteral("--"), QStringLiteral("Work"),
            QStringLiteral("R&&D  \u25CF") }));

    row.groupMenu()->actions().at(0)->trigger();
    EXPECT_EQ(reply.group(), std::nullopt);
    EXPECT_FALSE(row.groupFace()->dot());
}

TEST_F(ViewsTest, NothingOfferedDisablesTheLanguageMenuAndCopy)
{
    ReplyRow row(model, nullptr, id, reply, true);
    reply.setInput(QStringLiteral("hello"));
    EXPECT_FALSE(row.languageFace()->isEnabled());
    EXPECT_EQ(row.languageFace()->toolTip(),
        QStringLiteral("<p style=\"white-space:pre-wrap\">No other language seen yet.</p>"));
    EXPECT_EQ(row.languageFace()->faceText(), QString());
    EXPECT_FALSE(row.copyButton()->isEnabled());
    QTest::keyClick(row.input(), Qt::Key_Return);
    EXPECT_EQ(reply.copy(), CopyState::idle());

    TranslationRecord seen;
    seen.languages = { QStringLiteral("Spanish"), QStringLiteral("French") };
    setRecord(seen);
    EXPECT_TRUE(row.languageFace()->isEnabled());
    EXPECT_EQ(row.languageFace()->faceText(), QStringLiteral("ES"));
    EXPECT_EQ(texts(row.languageMenu()),
        (QStringList { QStringLiteral("All"), QStringLiteral("--"), QStringLiteral("Spanish (ES)"),
            QStringLiteral("French (FR)") }));
    row.languageMenu()->actions().at(0)->trigger();
    EXPECT_EQ(reply.chosen(), Replies::allMarker());
    EXPECT_EQ(row.languageFace()->faceText(), QStringLiteral("All"));
}

struct CopyLook {
    const char* name;
    CopyState state;
    bool ready;
    QString label;
    QColor background;
    QColor ink;
    bool enabled;
};

class CopyButtonLook : public ::testing::TestWithParam<CopyLook> { };

TEST_P(CopyButtonLook, FollowsTheCopyState)
{
    const CopyLook& c = GetParam();
    FakeClock clock;
    Reply reply(clock);
    CopyButton button(reply, false);
    reply.setCopy(c.state);
    button.setReady(c.ready);
    EXPECT_EQ(button.labelText(), c.label);
    EXPECT_EQ(button.background(), c.background);
    EXPECT_EQ(button.ink(), c.ink);
    EXPECT_EQ(button.isEnabled(), c.enabled);
    if (c.state.kind == CopyState::Kind::failed)
        EXPECT_TRUE(button.toolTip().contains(QStringLiteral("HTTP 500: &lt;b&gt;busy&lt;/b&gt;")));
    else
        EXPECT_EQ(button.toolTip(), QStringLiteral("Translate and copy"));
}

INSTANTIATE_TEST_SUITE_P(ReplyRow, CopyButtonLook,
    ::testing::Values(CopyLook { "IdleReady", CopyState::idle(), true, QStringLiteral("Copy"), Theme::go(),
                          Theme::chrome(), true },
        CopyLook { "IdleNotReady", CopyState::idle(), false, QStringLiteral("Copy"), Theme::field(),
            Theme::quiet(), false },
        CopyLook { "Working", CopyState::working(), true, QStringLiteral("\u2026"), Theme::go(),
            Theme::chrome(), false },
        CopyLook { "Done", CopyState::done(), false, QString(), Theme::go(), Theme::chrome(), false },
        CopyLook { "Failed", CopyState::failed(QStringLiteral("HTTP 500: <b>busy</b>")), true, QString(),
            Theme::trouble(), QColor(Qt::white), false }),
    [](const ::testing::TestParamInfo<CopyLook>& info) { return std::string(info.param.name); });

TEST_F(ViewsTest, TheInputFollowsTheReplyAndStaysOpenWhileWorking)
{
    ReplyRow row(model, nullptr, id, reply, false);
    QTest::keyClicks(row.input(), QStringLiteral("hey"));
    EXPECT_EQ(reply.input(), QStringLiteral("hey"));
    reply.setInput(QString());
    EXPECT_EQ(row.input()->text(), QString());
    reply.setCopy(CopyState::working());
    EXPECT_TRUE(row.input()->isEnabled());
    EXPECT_FALSE(row.input()->isReadOnly());
}

// The log over the reply row in a window of their own, as the main window shows them, with the
// behaviors' default model on a fake server on 127.0.0.1 and a chat that has seen French.
class ReplyKeyboardTest : public ViewsTest {
protected:
    ReplyKeyboardTest()
    {
        const Provider provider = server.provider();
        model.changeSettings([&provider](Settings& settings) {
            settings.providers = { provider };
            settings.behaviorsDefault = ModelRef { provider.id, QStringLiteral("m") };
            settings.refiningDefault.reset();
        });
        server.setFallback(FakeModelServer::openAIStream({ QStringLiteral("traduit") }));
        TranslationRecord chat;
        chat.languages = { QStringLiteral("French") };
        for (int i = 0; i < 3; ++i)
            chat.lines.append(line(QStringLiteral("Ana"), QStringLiteral("French"),
                QStringLiteral("salut %1").arg(i), QStringLiteral("hi %1").arg(i), std::nullopt, i));
        setRecord(chat);
        auto* column = new QVBoxLayout(&window);
        log = new TranslationLog(model, id, reply, false, &window);
        column->addWidget(log, 1);
        row = new ReplyRow(model, &compute, id, reply, false, &window);
        column->addWidget(row);
        window.resize(600, 400);
        window.show();
        window.activateWindow();
    }

    // The user turn of a request: "Translate into French:" and the text sent, fenced.
    QString sent(int request) const { return server.requests().at(request).messageText(1); }
    bool copied(int requests)
    {
        return spinUntil(
            [&] { return server.requests().size() == requests && reply.copy() == CopyState::done(); });
    }

    FakeModelServer server;
    Compute compute { &model, clock };
    QWidget window;
    TranslationLog* log = nullptr;
    ReplyRow* row = nullptr;
};

enum class Send { returnKey, copyButton, lineReply };

class ReplyKeepsTheKeyboard : public ReplyKeyboardTest, public ::testing::WithParamInterface<Send> { };

// Click the field, type, Return (or Copy, or a line's reply button), type on: what is typed lands
// in the field, and the field sends it next.
TEST_P(ReplyKeepsTheKeyboard, WhatIsTypedNextLandsInTheField)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLineEdit* input = row->input();
    QTest::mouseClick(input, Qt::LeftButton);
    ASSERT_TRUE(input->hasFocus());
    QTest::keyClicks(input, QStringLiteral("a"));

    switch (GetParam()) {
    case Send::returnKey:
        QTest::keyClick(input, Qt::Key_Return);
        break;
    case Send::copyButton:
        QTest::mouseClick(row->copyButton(), Qt::LeftButton);
        break;
    case Send::lineReply:
        QTest::mouseClick(
            log->viewport(), Qt::LeftButton, {}, log->replyButtonRect(log->rowCount() - 1).center());
        ASSERT_EQ(reply.marked(), record().lines.last().id);
        break;
    }
    // Typed at once, while the translation runs.
    EXPECT_TRUE(input->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("b"));
    EXPECT_EQ(input->text(), QStringLiteral("ab"));

    if (GetParam() == Send::lineReply) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(copied(1));
        EXPECT_TRUE(sent(0).contains(QStringLiteral("```\nab\n```"))) << sent(0).toStdString();
        EXPECT_EQ(input->text(), QString());
    } else {
        ASSERT_TRUE(copied(1));
        EXPECT_TRUE(sent(0).contains(QStringLiteral("```\na\n```"))) << sent(0).toStdString();
        // Only the text sent left the field.
        EXPECT_EQ(input->text(), QStringLiteral("b"));
    }
    EXPECT_EQ(QApplication::focusWidget(), input);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("c"));
    EXPECT_EQ(reply.input(), GetParam() == Send::lineReply ? QStringLiteral("c") : QStringLiteral("bc"));
}

INSTANTIATE_TEST_SUITE_P(Ways, ReplyKeepsTheKeyboard,
    ::testing::Values(Send::returnKey, Send::copyButton, Send::lineReply),
    [](const ::testing::TestParamInfo<Send>& info) {
        switch (info.param) {
        case Send::returnKey:
            return std::string("Return");
        case Send::copyButton:
            return std::string("Copy");
        case Send::lineReply:
            return std::string("LineReply");
        }
        return std::string();
    });

// ---- The log -----------------------------------------------------------------------------------

TEST(TranslationLogItems, ALineComesBeforeANoteOfTheSameTimeAndGroupsHideNotes)
{
    TranslationRecord record;
    record.groups = { GroupRecord { QStringLiteral("A"), {}, 1 } };
    const Line later = line(QStringLiteral("Ana"), QStringLiteral("Spanish"), QStringLiteral("b"),
        QStringLiteral("b"), QStringLiteral("A"), 10);
    const Line same = line(
        QString(), QStringLiteral("Spanish"), QStringLiteral("a"), QStringLiteral("a"), std::nullopt, 5);
    record.lines = { later, same };
    const LogNote note { QUuid::createUuid(), noon.addSecs(5), QStringLiteral("The model can't be reached") };
    const LogNote first { QUuid::createUuid(), noon, QStringLiteral("Watching") };

    const QList<TranslationLog::Item> all = TranslationLog::items(record, std::nullopt, { first, note });
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all.at(0).id(), first.id);
    EXPECT_EQ(all.at(1).id(), same.id);
    EXPECT_EQ(all.at(2).id(), note.id);
    EXPECT_EQ(all.at(3).id(), later.id);

    const QList<TranslationLog::Item> grouped
        = TranslationLog::items(record, QStringLiteral("A"), { first, note });
    ASSERT_EQ(grouped.size(), 1);
    EXPECT_EQ(grouped.at(0).id(), later.id);

    EXPECT_EQ(TranslationLog::who(later, true), QStringLiteral("A \u00B7 Ana"));
    EXPECT_EQ(TranslationLog::who(later, false), QStringLiteral("Ana"));
    Line groupOnly = later;
    groupOnly.name.clear();
    EXPECT_EQ(TranslationLog::who(groupOnly, true), QStringLiteral("A"));
}

// A roomy log 400 by 300 holding enough lines to scroll.
class LogScrollTest : public ViewsTest {
protected:
    LogScrollTest()
    {
        TranslationRecord filled;
        for (int i = 0; i < 60; ++i)
            filled.lines.append(line(QStringLiteral("Ana"), QStringLiteral("Spanish"),
                QStringLiteral("hola %1").arg(i), QStringLiteral("hello %1").arg(i), std::nullopt, i));
        setRecord(filled);
        log = std::make_unique<TranslationLog>(model, id, reply, false);
        log->resize(400, 300);
        log->show();
        QCoreApplication::processEvents();
        log->viewport()->repaint();
    }

    QScrollBar* bar() const { return log->scrollBar(); }

    std::unique_ptr<TranslationLog> log;
};

TEST_F(LogScrollTest, StartsAtTheEndAndGlidesToANewLineFromThere)
{
    ASSERT_GT(bar()->maximum(), 0);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_TRUE(log->atBottom());
    const int before = bar()->maximum();

    append(line(QStringLiteral("Bo"), QStringLiteral("French"), QStringLiteral("salut"), QStringLiteral("hi"),
        std::nullopt, 100));
    EXPECT_EQ(log->rowCount(), 61);
    ASSERT_TRUE(spinUntil([&] {
        log->viewport()->repaint();
        return !log->gliding() && bar()->value() == bar()->maximum();
    }));
    EXPECT_GT(bar()->value(), before);
    EXPECT_TRUE(log->atBottom());
}

TEST_F(LogScrollTest, StaysPutWhenScrolledMoreThanTwentyFourPixelsUp)
{
    bar()->setValue(bar()->maximum() - 25);
    EXPECT_FALSE(log->atBottom());
    const int value = bar()->value();
    append(line(QStringLiteral("Bo"), QStringLiteral("French"), QStringLiteral("salut"), QStringLiteral("hi"),
        std::nullopt, 100));
    QCoreApplication::processEvents();
    log->viewport()->repaint();
    EXPECT_FALSE(log->gliding());
    EXPECT_EQ(bar()->value(), value);

    // Within 24 pixels of the end still counts as the end.
    bar()->setValue(bar()->maximum() - 24);
    EXPECT_TRUE(log->atBottom());
}

TEST_F(LogScrollTest, TheReplyButtonMarksAndUnmarksItsLine)
{
    const QRect button = log->replyButtonRect(log->rowCount() - 1);
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(reply.marked(), record().lines.last().id);
    EXPECT_EQ(reply.chosen(), QStringLiteral("Spanish"));
    QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(reply.marked(), std::nullopt);
}

TEST_F(LogScrollTest, ShowingAGroupJumpsToItsEnd)
{
    TranslationRecord grouped = record();
    grouped.groups = { GroupRecord { QStringLiteral("A"), {}, 1 } };
    grouped.lines.last().group = QStringLiteral("A");
    setRecord(grouped);
    bar()->setValue(0);
    reply.show(QStringLiteral("A"), grouped);
    EXPECT_EQ(log->rowCount(), 1);
    EXPECT_EQ(bar()->value(), bar()->maximum());
}

// A new line while the user is reading: the rows under the pointer, or above the end the user
// scrolled to, stay where they are, and a mark says that lines wait below. The pointer may come to
// the log from the reply row, which holds the log too.
enum class Reading { pointerOver, fromReplyRow, scrolledUp };

class LogHoldsStill : public LogScrollTest, public ::testing::WithParamInterface<Reading> {
protected:
    LogHoldsStill() { log->holdWhileOver(&replyRow); }

    // As the window system tells the list, the scrolling part of the log.
    QWidget* list() const { return log->viewport()->parentWidget(); }
    static void enter(QWidget* widget)
    {
        QEnterEvent entered(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
        QCoreApplication::sendEvent(widget, &entered);
    }
    static void leave(QWidget* widget)
    {
        QEvent left(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &left);
    }
    void enter() { enter(list()); }
    void leave() { leave(list()); }
    void arrive(int seconds)
    {
        append(line(QStringLiteral("Bo"), QStringLiteral("French"), QStringLiteral("salut"),
            QStringLiteral("hi"), std::nullopt, seconds));
        QCoreApplication::processEvents();
        log->viewport()->repaint();
    }
    ReplyRow replyRow { model, nullptr, id, reply, false };
};

TEST_P(LogHoldsStill, NewLinesWaitBehindAMarkAndTheRowUnderThePointerStays)
{
    if (GetParam() == Reading::scrolledUp)
        bar()->setValue(bar()->maximum() - 100);
    else if (GetParam() == Reading::fromReplyRow)
        enter(&replyRow);
    else
        enter();
    const int value = bar()->value();
    const int row = log->rowCount() - 2;
    const QRect button = log->replyButtonRect(row);
    ASSERT_FALSE(button.isEmpty());
    EXPECT_FALSE(log->newLinesMark()->isVisible());

    arrive(100);
    if (GetParam() == Reading::fromReplyRow) {
        // Up to the log: the window system tells the row left before the log entered.
        leave(&replyRow);
        enter();
        QCoreApplication::processEvents();
        EXPECT_FALSE(log->gliding());
    }
    arrive(101);
    EXPECT_EQ(log->rowCount(), 62);
    EXPECT_FALSE(log->gliding());
    EXPECT_EQ(bar()->value(), value);
    EXPECT_EQ(log->replyButtonRect(row), button);
    EXPECT_TRUE(log->newLinesMark()->isVisible());
    // The press lands on the row that was under the pointer.
    QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(reply.marked(), record().lines.at(row).id);

    if (GetParam() != Reading::scrolledUp) {
        // Following the end as before: it catches up as the pointer leaves.
        leave();
    } else {
        // Scrolled up, the list stays put after the pointer leaves too, until the mark is pressed.
        enter();
        leave();
        EXPECT_EQ(bar()->value(), value);
        EXPECT_TRUE(log->newLinesMark()->isVisible());
        QTest::mouseClick(log->newLinesMark(), Qt::LeftButton);
    }
    ASSERT_TRUE(spinUntil([&] {
        log->viewport()->repaint();
        return !log->gliding() && bar()->value() == bar()->maximum();
    }));
    EXPECT_TRUE(log->atBottom());
    EXPECT_FALSE(log->newLinesMark()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Reading, LogHoldsStill,
    ::testing::Values(Reading::pointerOver, Reading::fromReplyRow, Reading::scrolledUp),
    [](const ::testing::TestParamInfo<Reading>& info) {
        switch (info.param) {
        case Reading::pointerOver:
            return std::string("PointerOver");
        case Reading::fromReplyRow:
            return std::string("FromReplyRow");
        case Reading::scrolledUp:
            return std::string("ScrolledUp");
        }
        return std::string();
    });

// A roomy log in a window of its own, over lines of one to several lines of text, some in groups,
// scrolled to the end.
class LogRepaintTest : public ViewsTest {
protected:
    LogRepaintTest()
    {
        TranslationRecord filled;
        for (int i = 0; i < 60; ++i)
            filled.lines.append(next(i));
        setRecord(filled);
        log = new TranslationLog(model, id, reply, false, &window);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(log);
        window.resize(400, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
        log->viewport()->installEventFilter(&counter);
    }

    Line next(int i) const
    {
        const QString words = QStringLiteral("word ").repeated(1 + (i * 7) % 23) + QString::number(i);
        return line(QStringLiteral("Ana"), QStringLiteral("Spanish"), words, words,
            i % 3 == 0 ? std::optional<QString>(QStringLiteral("Team")) : std::nullopt, i);
    }

    void settle()
    {
        EXPECT_TRUE(spinUntil([&] {
            QCoreApplication::processEvents();
            return !log->gliding();
        }));
        QCoreApplication::processEvents();
    }

    // The viewport as the window system was last given it.
    QImage shown() const
    {
        QWidget* viewport = log->viewport();
        const QPoint at = viewport->mapTo(&window, QPoint(0, 0));
        return window.screen()
            ->grabWindow(window.winId(), at.x(), at.y(), viewport->width(), viewport->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // The viewport drawn afresh as it stands now.
    QImage afresh() const { return log->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    static qint64 area(const QRegion& region)
    {
        qint64 sum = 0;
        for (const QRect& rect : region)
            sum += qint64(rect.width()) * rect.height();
        return sum;
    }

    QWidget window;
    TranslationLog* log = nullptr;
    testing::PaintCounter counter;
};

struct RepaintCase {
    const char* name;
    enum { oldestGoes, oneAboveGoes, oneInViewGoes, added, oneInViewGrows, oldestGoesWhileScrolledUp } change;
};

class LogRepaints : public LogRepaintTest, public ::testing::WithParamInterface<RepaintCase> { };

// What a change leaves on screen is what drawing the log afresh shows, though only what is new in
// view was painted: rows that only moved are moved, not painted again.
TEST_P(LogRepaints, OnlyWhatIsNewInViewAndTheScreenMatchesAFreshDrawing)
{
    const RepaintCase& change = GetParam();
    QScrollBar* bar = log->scrollBar();
    ASSERT_GT(bar->maximum(), 0);
    if (change.change == RepaintCase::oldestGoesWhileScrolledUp) {
        bar->setValue(bar->maximum() / 2);
        settle();
    }
    const QImage before = shown();
    ASSERT_EQ(before, afresh());
    counter.painted = QRegion();
    counter.paints = 0;

    model.updateBehavior(id, [&](Behavior& behavior) {
        QList<Line>& lines = behavior.record.lines;
        const qsizetype size = lines.size();
        switch (change.change) {
        case RepaintCase::oldestGoes:
        case RepaintCase::oldestGoesWhileScrolledUp:
            lines.removeFirst();
            break;
        case RepaintCase::oneAboveGoes:
            lines.removeAt(size / 2);
            break;
        case RepaintCase::oneInViewGoes:
            lines.removeAt(size - 3);
            break;
        case RepaintCase::added:
            break;
        case RepaintCase::oneInViewGrows:
            lines[size - 2].translation += QStringLiteral(" and more").repeated(6);
            return;
        }
        lines.append(next(100));
    });
    settle();
    const QRegion painted = counter.painted;
    QImage now = shown();
    const qint64 whole = qint64(log->viewport()->width()) * log->viewport()->height();
    if (change.change == RepaintCase::oldestGoesWhileScrolledUp) {
        // Scrolled up, the reader's rows stay where they are; only the mark of the new line shows,
        // over them.
        ASSERT_TRUE(log->newLinesMark()->isVisible());
        // The mark and the viewport are both children of the scrolling list.
        const QRect mark = log->newLinesMark()->geometry().translated(-log->viewport()->geometry().topLeft());
        EXPECT_TRUE(QRegion(mark).contains(painted.boundingRect()) || painted.isEmpty());
        QImage under = before;
        QPainter cover(&now);
        cover.fillRect(mark, Qt::magenta);
        cover.end();
        cover.begin(&under);
        cover.fillRect(mark, Qt::magenta);
        cover.end();
        EXPECT_EQ(now, under);
    } else {
        EXPECT_EQ(now, afresh());
        EXPECT_NE(now, before);
        // Far from all of it: the rows that only moved were not painted again.
        EXPECT_GT(area(painted), 0);
        EXPECT_LT(area(painted), whole * 3 / 4);
        EXPECT_TRUE(log->atBottom());
        EXPECT_EQ(bar->value(), bar->maximum());
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, LogRepaints,
    ::testing::Values(RepaintCase { "oldestGoes", RepaintCase::oldestGoes },
        RepaintCase { "oneAboveGoes", RepaintCase::oneAboveGoes },
        RepaintCase { "oneInViewGoes", RepaintCase::oneInViewGoes },
        RepaintCase { "added", RepaintCase::added },
        RepaintCase { "oneInViewGrows", RepaintCase::oneInViewGrows },
        RepaintCase { "oldestGoesWhileScrolledUp", RepaintCase::oldestGoesWhileScrolledUp }),
    [](const ::testing::TestParamInfo<RepaintCase>& info) { return std::string(info.param.name); });

TEST_F(ViewsTest, RowsAreNoWidgets)
{
    TranslationLog log(model, id, reply, true);
    log.resize(300, 200);
    const qsizetype widgets = log.findChildren<QWidget*>().size();
    TranslationRecord many;
    for (int i = 0; i < 2000; ++i)
        many.lines.append(line(QStringLiteral("Ana"), QStringLiteral("Spanish"), QStringLiteral("hola"),
            QStringLiteral("hello"), std::nullopt, i));
    setRecord(many);
    EXPECT_EQ(log.rowCount(), 2000);
    EXPECT_EQ(log.findChildren<QWidget*>().size(), widgets);
}

// ---- Pictures ----------------------------------------------------------------------------------

// The log above the reply row, roomy as the main window shows them and compact as a floating
// window does; saved as pictures when TOVANEL_SCREENSHOT_DIR is set.
TEST_F(ViewsTest, DrawsTheLogAndTheReplyRow)
{
    TranslationRecord chat;
    chat.languages = { QStringLiteral("Spanish"), QStringLiteral("Japanese") };
    chat.participants = { Participant { QStringLiteral("Ana"), {}, {}, { QStringLiteral("Spanish") } } };
    chat.groups = { GroupRecord { QStringLiteral("Team"), { QStringLiteral("Spanish") }, 2 },
        GroupRecord { QStringLiteral("Family"), { QStringLiteral("Japanese") }, 1 } };
    chat.lines = {
        line(QStringLiteral("Ana"), QStringLiteral("Spanish"),
            QStringLiteral("¿Nos vemos mañana a las cinco?"),
            QStringLiteral("Shall we meet tomorrow at five?"), QStringLiteral("Team"), 0),
        line(QStringLiteral("Kenji"), QStringLiteral("Japanese"),
            QStringLiteral("了解です。駅の前で待っています。"),
            QStringLiteral("Got it. I'll wait in front of the station."), QStringLiteral("Family"), 20),
        line(QString(), QStringLiteral("English"), QStringLiteral("ok"), QStringLiteral("ok"), std::nullopt,
            40),
        line(QStringLiteral("Ana"), QStringLiteral("Spanish"),
            QStringLiteral(
                "Perfecto, llevo los documentos que pediste y también el portátil por si hace falta."),
            QStringLiteral(
                "Perfect, I'll bring the documents you asked for and the laptop too in case it's needed."),
            QStringLiteral("Team"), 70),
    };
    setRecord(chat);
    reply.setMarked(chat.lines.at(3).id);
    reply.setChosen(QStringLiteral("Spanish"));
    reply.setInput(QStringLiteral("Great, see you there!"));

    // Roomy, compact, and roomy again showing one group while another has news, after a failure.
    for (const int picture : { 0, 1, 2 }) {
        const bool compact = picture == 1;
        if (picture == 2) {
            reply.show(QStringLiteral("Team"), record());
            clock.advanceMs(60'000);
            append(line(QStringLiteral("Kenji"), QStringLiteral("Japanese"), QStringLiteral("またね"),
                QStringLiteral("See you"), QStringLiteral("Family"), 90));
            reply.setCopy(CopyState::failed(QStringLiteral("HTTP 500: overloaded")));
        }
        QWidget panel;
        panel.setAutoFillBackground(true);
        QPalette palette = panel.palette();
        // The ground the log has in both windows.
        palette.setColor(QPalette::Window, Theme::surface());
        panel.setPalette(palette);
        auto* column = new QVBoxLayout(&panel);
        column->setContentsMargins(compact ? 0 : 12, compact ? 0 : 12, compact ? 0 : 12, compact ? 0 : 12);
        auto* log = new TranslationLog(model, id, reply, compact, &panel);
        log->setNotes({ LogNote {
            QUuid::createUuid(), noon.addSecs(50), QStringLiteral("The model can't be reached") } });
        column->addWidget(log, 1);
        column->addWidget(new ReplyRow(model, nullptr, id, reply, compact, &panel));
        panel.resize(compact ? 340 : 720, compact ? 400 : 460);
        panel.show();
        QCoreApplication::processEvents();
        const QImage shot = panel.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        const QString folder = qEnvironmentVariable("TOVANEL_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            const QStringList names
                = { QStringLiteral("roomy"), QStringLiteral("compact"), QStringLiteral("group-failed") };
            shot.save(folder + QStringLiteral("/translation-") + names.at(picture) + QStringLiteral(".png"));
        }
    }
}

} // namespace
} // namespace tovanel

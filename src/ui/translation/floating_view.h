#pragma once

#include "ui/window_drag.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tovanel {

class AppController;
class Engine;
class Reply;
class ReplyRow;
class TranslationLog;
struct Behavior;

// One square icon button of a floating window's header: filled when it shows something switched
// on, outlined when not. No hover look; the whole square takes the click.
class HeaderButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Face { pin, openMain, close };

    HeaderButton(Face face, const QString& help, QWidget* parent = nullptr);

    void setOn(bool on);
    bool on() const { return on_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    Face face_;
    bool on_ = false;
};

// The top of a floating window: the mark with the behavior's state as its tooltip, the title, and
// the pin, open-main and close buttons. Dragging it moves the window. It changes nothing itself:
// every button asks the controller's floating windows.
class FloatingHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 26;

    // The mark's tooltip: the capture failure, "Paused", the problem, or "Watching" with the
    // schedule. A behavior the engine holds no state for counts as paused.
    static QString stateText(const Engine& engine, const Behavior& behavior);

    FloatingHeader(AppController* controller, const QUuid& behavior, QWidget* parent = nullptr);

    void refresh();

    QString title() const { return title_; }
    QString markTip() const { return markTip_; }
    HeaderButton* pinButton() const { return pin_; }
    HeaderButton* openMainButton() const { return openMain_; }
    HeaderButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Title;

    WindowDrag move_;

    QPointer<AppController> controller_;
    QUuid behavior_;
    QWidget* mark_ = nullptr;
    Title* titleView_ = nullptr;
    HeaderButton* pin_ = nullptr;
    HeaderButton* openMain_ = nullptr;
    HeaderButton* close_ = nullptr;
    QString title_;
    QString markTip_;
};

// The content of a translation behavior's floating window: the header, a rule, the compact log
// and the compact reply row, over a reply of its own (not the main window's). It shows nothing once
// the behavior is gone. A change of the interface language builds the content anew; the reply
// and its text survive that.
class FloatingView : public QWidget {
    Q_OBJECT

public:
    FloatingView(AppController* controller, const QUuid& behavior, QWidget* parent = nullptr);
    ~FloatingView() override;

    Reply& reply() const { return *reply_; }
    // None while the behavior is gone.
    FloatingHeader* header() const { return header_; }
    TranslationLog* log() const { return log_; }
    ReplyRow* replyRow() const { return replyRow_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void build();
    void passNotes();

    QPointer<AppController> controller_;
    QUuid behavior_;
    Reply* reply_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    FloatingHeader* header_ = nullptr;
    TranslationLog* log_ = nullptr;
    ReplyRow* replyRow_ = nullptr;
    QString builtLanguage_;
};

} // namespace tovanel

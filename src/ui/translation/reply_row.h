#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPainter;

namespace tovanel {

class AppModel;
class Compute;
class Reply;

// The face of the row's two menus: a text, an optional dot for unseen news, and a chevron.
class DropFace : public QAbstractButton {
    Q_OBJECT

public:
    DropFace(bool compact, QWidget* parent = nullptr);

    void setFace(const QString& text, bool dot);
    const QString& faceText() const { return text_; }
    bool dot() const { return dot_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool compact_;
    QString text_;
    bool dot_ = false;
};

// The translate-and-copy button: its label and colours follow the reply's copy state.
class CopyButton : public QAbstractButton {
    Q_OBJECT

public:
    CopyButton(Reply& reply, bool compact, QWidget* parent = nullptr);

    // Whether a target is selected and the reply can be copied.
    void setReady(bool ready);
    bool ready() const { return ready_; }
    // The label's text; empty while a symbol stands for it.
    QString labelText() const;
    QColor background() const;
    QColor ink() const;
    void refresh();
    // At least the row's usual width, wider where "Copy" needs it in the interface language.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // What the button last drew: the row refreshes it at every change of the record, and only a
    // change of these repaints it.
    struct Drawn {
        bool ready = false;
        // The reply's CopyState::Kind.
        int kind = 0;
        QString label;

        bool operator==(const Drawn&) const = default;
    };

    QPointer<Reply> reply_;
    bool compact_;
    bool ready_ = false;
    std::optional<Drawn> drawn_;
};

// The reply button of a message row: marks the message as the one being answered. The log paints
// the same button on its rows through paint().
class ReplyButton : public QAbstractButton {
    Q_OBJECT

public:
    ReplyButton(bool marked, bool compact, QWidget* parent = nullptr);

    void setMarked(bool marked);
    bool marked() const { return marked_; }

    static QSize size(bool compact);
    static void paint(QPainter& painter, const QRect& frame, bool marked, bool compact);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool marked_;
    bool compact_;
};

// The strip through which the user writes a reply to a translation behavior's chat: the group
// shown, the text, the target language and the copy button. It shows the behavior as the model
// holds it at each change, and works on the given reply, which must outlive it.
class ReplyRow : public QWidget {
    Q_OBJECT

public:
    // `compute` may be null (no model access): copying then does nothing.
    ReplyRow(AppModel& model, Compute* compute, const QUuid& behavior, Reply& reply, bool compact,
        QWidget* parent = nullptr);

    DropFace* groupFace() const { return groupFace_; }
    DropFace* languageFace() const { return languageFace_; }
    QLineEdit* input() const { return input_; }
    CopyButton* copyButton() const { return copyButton_; }

    // The menus as a press would open them, made afresh from the reply and the record.
    QMenu* groupMenu();
    QMenu* languageMenu();

    // Return in the input and the copy button.
    void submit();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void popUp(DropFace* face, QMenu* menu);

    AppModel& model_;
    QPointer<Compute> compute_;
    QUuid behavior_;
    QPointer<Reply> reply_;
    bool compact_;
    DropFace* groupFace_ = nullptr;
    QLineEdit* input_ = nullptr;
    DropFace* languageFace_ = nullptr;
    CopyButton* copyButton_ = nullptr;
    QMenu* groupMenu_ = nullptr;
    QMenu* languageMenu_ = nullptr;
};

} // namespace tovanel

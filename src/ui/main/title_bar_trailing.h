#pragma once

#include <QAbstractButton>
#include <QWidget>

class QMenu;
class QToolButton;

namespace tovanel {

class AppController;
class UpdateSlot;

// The window's only close button: an "x" that shows a capsule under the pointer.
class TitleBarClose : public QAbstractButton {
    Q_OBJECT

public:
    explicit TitleBarClose(QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 24, 20 }; }
    bool hovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    bool hovered_ = false;
};

// The controls at the right of the main window's title bar: the update slot, the "⋮" menu with
// the window's few global commands, and the close button.
class TitleBarTrailing : public QWidget {
    Q_OBJECT

public:
    explicit TitleBarTrailing(AppController* controller, QWidget* parent = nullptr);

    QToolButton* menuButton() const { return menuButton_; }
    TitleBarClose* closeButton() const { return close_; }
    UpdateSlot* updateSlot() const { return slot_; }
    // Fills the menu with the current state; done each time before it opens.
    void fillMenu();
    QMenu* menu() const { return menu_; }

private:
    void retranslate();

    AppController* controller_ = nullptr;
    UpdateSlot* slot_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
    TitleBarClose* close_ = nullptr;
};

} // namespace tovanel

#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tovanel {

class AreaPicker;
class PlainLabel;

// The picker's floating strip: what is being picked, the hint or the last problem, the choice
// between a window area and a screen area, the window chooser, the area's numbers and the
// buttons. It shows the picker's state and sends every action to the picker; dragging its
// background moves it.
class AreaBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barWidth = 1000;
    static constexpr int barHeight = 116;

    explicit AreaBar(AreaPicker* picker);

    // The controls, for the tests.
    QPushButton* windowSegment() const { return windowSegment_; }
    QPushButton* screenSegment() const { return screenSegment_; }
    QComboBox* windowChooser() const { return chooser_; }
    // X, Y, Width, Height.
    QLineEdit* numberField(int index) const { return fields_[index]; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }
    // The hint, or the problem in its place.
    QString hintText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshNumbers();
    void refreshChooser();
    void commitNumber(int index);

    AreaPicker* picker_ = nullptr;
    QPushButton* windowSegment_ = nullptr;
    QPushButton* screenSegment_ = nullptr;
    QComboBox* chooser_ = nullptr;
    QLineEdit* fields_[4] = {};
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QLabel* hint_ = nullptr;
    // While the bar is pressed: the mouse and the bar's position at the press, and whether the
    // mouse has gone far enough for a drag.
    struct Press {
        QPoint mouse;
        QPoint origin;
        bool dragging = false;
    };
    std::optional<Press> press_;
    bool refreshingChooser_ = false;
};

} // namespace tovanel

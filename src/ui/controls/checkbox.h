#pragma once

#include <QAbstractButton>

namespace tovanel {

// The program's own check box: a 14 by 14 square with no label. It keeps no value of its own: it
// shows isOn as its owner last set it, and a click only asks the owner, through set(), to change
// it. A locked box refuses clicks (a provider or model that a default depends on).
class Checkbox : public QAbstractButton {
    Q_OBJECT

public:
    explicit Checkbox(QWidget* parent = nullptr);

    bool isOn() const { return isOn_; }
    void setOn(bool on);
    bool locked() const { return locked_; }
    void setLocked(bool locked);

    QSize sizeHint() const override;

signals:
    // The value a click asks for: the opposite of isOn. Never sent while locked.
    void set(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool isOn_ = false;
    bool locked_ = false;
};

} // namespace tovanel

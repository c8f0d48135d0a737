#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace tovanel {

// The two-half switch with which a setting is turned off or on: "Off" then "On", the chosen half
// filled. It keeps nothing: a click only tells set() the half's value (also when that half is
// chosen already), and the switch shows whatever its owner last gave setOn(), so a refused change
// leaves it as it was.
class OffOn : public QWidget {
    Q_OBJECT

public:
    using Set = std::function<void(bool)>;

    OffOn(bool on, Set set, QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on);

    QAbstractButton* offHalf() const { return off_; }
    QAbstractButton* onHalf() const { return onHalf_; }

private:
    bool on_ = false;
    Set set_;
    QAbstractButton* off_ = nullptr;
    QAbstractButton* onHalf_ = nullptr;
};

} // namespace tovanel

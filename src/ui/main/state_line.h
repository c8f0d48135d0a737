#pragma once

#include "engine/behavior_state.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace tovanel {

class Engine;
struct Behavior;

// A behavior's life in one line under its name: a dot and a short text. The projects list paints
// it into its rows; the behavior's face shows it as this widget.
class StateLine : public QWidget {
    Q_OBJECT

public:
    // What the line shows for one set of inputs.
    struct Look {
        // An outlined dot instead of a filled one.
        bool outlined = false;
        QString text;
        QColor colour;
        // At most this many lines of text; 0 for no limit.
        int maxLines = 0;

        bool operator==(const Look&) const = default;
    };

    // The first case that applies: a capture failure, paused, a problem while watching, acting,
    // else watching on its schedule.
    static Look look(
        const BehaviorState& state, const Behavior& behavior, const std::optional<QString>& problem);

    // The line of a behavior as the engine sees it now: paused when the engine has no entry.
    static Look of(const Engine& engine, const Behavior& behavior);

    // Height of the line drawn `width` wide.
    static int height(const Look& look, int width);
    // Draws the line from the top left of `area`.
    static void paint(QPainter& painter, const QRect& area, const Look& look);

    explicit StateLine(QWidget* parent = nullptr);
    void setLook(const Look& look);
    const Look& current() const { return look_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return height(look_, width); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};

} // namespace tovanel

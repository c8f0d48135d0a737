#pragma once

#include "compute/compute.h"

#include <QDateTime>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tovanel {

class AppController;
class PlainLabel;
class ServerHint;

// The foot of the main window on every page: whether the behaviors' default model answered and
// which model that is, requests waiting for a turn, what is being explored, debug logging, and
// how many behaviors watch.
class StatusBar : public QWidget {
    Q_OBJECT

public:
    explicit StatusBar(AppController* controller, QWidget* parent = nullptr);

    static QString reachText(Reach reach);
    // The reach of the behaviors' default model: not asked without one.
    Reach reach() const;
    // "Model · provider · model · reach", empty pieces left out.
    QString modelLine() const;
    // The watching count, or none where the item is left out (the behaviors page).
    std::optional<QString> watching() const;
    // Shown when no server of the chosen models answers.
    ServerHint* serverHint() const { return server_; }

    // Reads everything again; the turn queue is not observed, so a redraw for any other reason
    // brings its count up to date.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Dot;

    AppController* controller_ = nullptr;
    Dot* dot_ = nullptr;
    PlainLabel* model_ = nullptr;
    QLabel* waiting_ = nullptr;
    PlainLabel* exploring_ = nullptr;
    QLabel* debug_ = nullptr;
    QLabel* watching_ = nullptr;
    ServerHint* server_ = nullptr;
};

// Between a translation behavior's log and its reply: tells that the area changed and nothing was
// sent since; else a blank line of the same height.
class QuietLine : public QWidget {
    Q_OBJECT

public:
    explicit QuietLine(QWidget* parent = nullptr);

    // `alreadyRead`: the area shows a picture the model has read before, so nothing waits to be sent.
    static QString text(const std::optional<QDateTime>& changed, const std::optional<QDateTime>& sent,
        bool watching, bool alreadyRead = false);
    void set(const std::optional<QDateTime>& changed, const std::optional<QDateTime>& sent, bool watching,
        bool alreadyRead = false);
    QString shown() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr QMargins margins { 18, 9, 18, 8 };

    QString text_ = QStringLiteral(" ");
    QSize hint_;
};

} // namespace tovanel

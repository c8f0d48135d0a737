#pragma once

#include "model/behavior.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tovanel {

class AppController;
class Checkbox;
class IdentificationBody;
class QuietLine;
class StateLine;
class TranslationLog;

// The button that opens and closes the participants column.
class ColumnButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ColumnButton(bool open, QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 32, 30 }; }
    bool open() const { return open_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool open_ = false;
};

// What the main window shows of the selected behavior: what it watches and how often, its state,
// the buttons that act on it, and the body of its kind. Made again by its pane whenever the stored
// behavior changes in what the face draws; the engine's per-behavior values it follows in place.
class BehaviorFace : public QWidget {
    Q_OBJECT

public:
    BehaviorFace(AppController* controller, const Behavior& behavior, QWidget* parent = nullptr);
    ~BehaviorFace() override;

    const Behavior& behavior() const { return behavior_; }
    bool columnOpen() const;
    // Whether the header shows its narrow layout, the buttons wrapped under the info column.
    bool narrow() const;
    // The controls of the row shown now, in order.
    QList<QWidget*> buttons() const;
    // The width of the measuring copy of the button row.
    double buttonsWidth() const;
    TranslationLog* log() const { return log_; }
    IdentificationBody* identification() const { return identification_; }
    QWidget* participants() const { return participants_; }
    Checkbox* showOriginals() const { return originals_; }
    // The reason shown where another desktop would offer to open its privacy settings.
    QLabel* permissionNote() const { return permission_; }

    // Whether a face made for `a` shows `b` as well: the fields the face reads are equal. The
    // messages a translation behavior keeps are not among them; its log follows them itself, so
    // a new message leaves the face, and a reply being typed in it, alone. Nor is the name, which
    // the face does not draw: a rename leaves it alone too.
    static bool shows(const Behavior& a, const Behavior& b);
    // Takes the behavior as it now is, for a change the face shows as it is (see shows).
    void follow(const Behavior& behavior);

    // Stores a measured width and refits the main window when it moved by more than half a pixel.
    // Whether it refitted.
    static bool measured(AppController& controller, double width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buttonRow(QWidget* parent, bool flowing);
    QWidget* infoColumn(QWidget* parent);
    QWidget* originalsLine(QWidget* parent);
    void chooseLayout();
    void refreshEngine();

    AppController* controller_ = nullptr;
    Behavior behavior_;
    QWidget* wide_ = nullptr;
    QWidget* narrow_ = nullptr;
    QWidget* wideButtons_ = nullptr;
    QWidget* narrowButtons_ = nullptr;
    QWidget* measure_ = nullptr;
    QList<StateLine*> states_;
    QList<QLabel*> permissions_;
    QLabel* permission_ = nullptr;
    Checkbox* originals_ = nullptr;
    QList<Checkbox*> originalBoxes_;
    TranslationLog* log_ = nullptr;
    QuietLine* quiet_ = nullptr;
    IdentificationBody* identification_ = nullptr;
    QWidget* participants_ = nullptr;
};

} // namespace tovanel

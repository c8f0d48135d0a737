#pragma once

#include "engine/log_entries.h"
#include "engine/sight.h"

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QVBoxLayout;

namespace tovanel {

class AppController;
class PlainLabel;
struct Behavior;
struct Compiled;

// A picture with the objects found in it boxed and labelled. Objects whose rule would act are
// boxed in the acting colour, the others in the watching colour.
class BoxedImage : public QWidget {
    Q_OBJECT

public:
    // Whether the rule with that number (from 1) would act.
    using Acts = std::function<bool(int rule)>;

    // Where everything goes in a space of that size: the picture, and per object its box and label.
    struct Placement {
        QRectF picture;
        QList<QRectF> boxes;
        QList<QRectF> labels;
    };

    explicit BoxedImage(QWidget* parent = nullptr);

    void set(QImage image, QList<Found> found, Acts acts);
    // A picture of what is no longer there is drawn faded, its boxes in the quiet colour.
    void setFaded(bool faded);
    bool faded() const { return faded_; }

    static QString labelText(const Found& found);
    static Placement place(const QSizeF& space, const QSize& picture, const QList<Found>& found);
    // Draws into `space`, whose top-left corner is the painter's origin.
    static void paint(QPainter& painter, const QSizeF& space, const QImage& image, const QList<Found>& found,
        const Acts& acts, bool faded = false);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QList<Found> found_;
    Acts acts_;
    bool faded_ = false;
};

// The behavior's last look: the boxed picture with its time and count, or a note before the first.
// While the behavior cannot look (its window gone, or paused) the look is marked as the last one
// seen, so that it is not taken for what is on the screen now.
class SightView : public QWidget {
    Q_OBJECT

public:
    explicit SightView(QWidget* parent = nullptr);

    void set(const std::optional<Sight>& sight, const std::optional<Compiled>& compiled, bool current = true);
    // The caption under the picture; empty before the first look.
    QString caption() const;
    BoxedImage* image() const { return image_; }

    // Whether rule `rule` of current rules has something to do.
    static bool acts(const std::optional<Compiled>& compiled, int rule);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QLabel* empty_ = nullptr;
    BoxedImage* image_ = nullptr;
    QLabel* caption_ = nullptr;
};

// What the behavior's current rules will do, or why there are none to show.
class WhatItWillDo : public QWidget {
    Q_OBJECT

public:
    explicit WhatItWillDo(QWidget* parent = nullptr);

    void set(const Behavior& behavior, bool compiling);
    // Every text shown under the label, in order.
    QStringList texts() const;

private:
    QVBoxLayout* rows_ = nullptr;
};

// The act log, newest first as the engine gives it.
class ActLogView : public QWidget {
    Q_OBJECT

public:
    explicit ActLogView(QWidget* parent = nullptr);

    void set(const QList<ActEntry>& entries);
    // The rows' texts, or the empty note.
    QStringList texts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* list_ = nullptr;
    QList<ActEntry> shown_;
};

// The look the show-area switch and the Act button share: the label is the whole button, filled
// while on, outlined while off.
class FaceSwitch : public QAbstractButton {
    Q_OBJECT

public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool on() const { return on_; }
    // The colour the text is drawn in now.
    QColor textColour() const;

protected:
    FaceSwitch(QColor onFill, QWidget* parent);
    void setState(bool on, const QString& text);
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor onFill_;
    bool on_ = false;
};

class ShowAreaSwitch : public FaceSwitch {
    Q_OBJECT

public:
    ShowAreaSwitch(bool on, std::function<void(bool)> set, QWidget* parent = nullptr);
};

class ActButton : public FaceSwitch {
    Q_OBJECT

public:
    ActButton(bool on, bool enabled, std::function<void()> action, QWidget* parent = nullptr);
};

// The body of an identification behavior's face: its last look, what it will do, the stop-key
// warning while it acts, and its act log.
class IdentificationBody : public QWidget {
    Q_OBJECT

public:
    // The behavior as it was when the face was made; the face is made again when it changes.
    IdentificationBody(AppController* controller, const Behavior& behavior, QWidget* parent = nullptr);
    ~IdentificationBody() override;

    // The behavior's rules when they were compiled from exactly its instructions.
    static std::optional<Compiled> current(const Behavior& behavior);

    SightView* sight() const { return sight_; }
    WhatItWillDo* rules() const { return rules_; }
    ActLogView* log() const { return log_; }
    // Whether the stop-key warning is shown.
    bool warns() const;

private:
    void refresh();

    AppController* controller_ = nullptr;
    struct Held;
    std::unique_ptr<Held> held_;
    SightView* sight_ = nullptr;
    WhatItWillDo* rules_ = nullptr;
    QLabel* warning_ = nullptr;
    ActLogView* log_ = nullptr;
};

} // namespace tovanel

#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tovanel {

class AppController;
struct Behavior;
class PlainLabel;
class Training;

// The content of the Flags window of a training: every flag the other behaviors publish, with the
// reference the trained behavior would write, its kind, its live value and a field for an "as if"
// value that only the training's analysis uses. Made anew whenever the training's texts, the
// behaviors or the engine's readings change; the fields keep their focus and caret meanwhile.
class FlagsView : public QWidget {
    Q_OBJECT

public:
    FlagsView(AppController* controller, Training* training, std::function<void()> close,
        QWidget* parent = nullptr);

    void setClose(std::function<void()> close) { close_ = std::move(close); }

    QString heading() const;
    // The rows' two lines and the "as if" fields, in the order shown.
    QStringList rowTexts() const;
    QList<QLineEdit*> fields() const { return fields_; }
    // The message about as-if texts that cannot be read; empty when none.
    QString problem() const;
    QString emptyText() const;
    QPushButton* clearAllButton() const { return clearAll_; }
    QPushButton* doneButton() const { return done_; }

    // The group heading of a publishing behavior: its name, its project and whether it watches.
    static QString header(const AppController& controller, const Behavior& behavior);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshSoon();
    void refresh();

    AppController* controller_ = nullptr;
    QPointer<Training> training_;
    std::function<void()> close_;
    bool refreshQueued_ = false;
    PlainLabel* heading_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* problem_ = nullptr;
    // What the rows were made for: each group's behavior and its flags' as-if keys.
    QStringList shape_;
    struct Row {
        QString key;
        QLabel* reference = nullptr;
        QLabel* live = nullptr;
    };
    QList<Row> rowParts_;
    QList<QLabel*> groupHeadings_;
    QList<QLineEdit*> fields_;
    QPushButton* clearAll_ = nullptr;
    QPushButton* done_ = nullptr;
};

} // namespace tovanel

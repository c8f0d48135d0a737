#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>
#include <optional>

namespace tovanel {

// The inline field that takes the place of a project's or a behavior's name while it is renamed.
// It opens with the whole name selected and reports once: the typed text on Return, Tab or a
// click elsewhere, none on Escape. After it has reported, or once its owner dismissed it, nothing
// it sees (such as the focus loss of its own removal) reports again.
class RenameField : public QLineEdit {
    Q_OBJECT

public:
    using Done = std::function<void(const std::optional<QString>& text)>;

    RenameField(const QString& initial, Done done, QWidget* parent = nullptr);

    // The owner takes the field away without an outcome: rename mode moved elsewhere, or the item
    // went. What was typed is dropped.
    void dismiss() { finished_ = true; }
    bool finished() const { return finished_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void report(const std::optional<QString>& text);

    Done done_;
    bool finished_ = false;
};

} // namespace tovanel

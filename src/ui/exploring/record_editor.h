#pragma once

#include "exploring/records.h"

#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace tovanel {

// Reads and changes one record's text. It edits a copy: Save hands the copy, under its unchanged
// name, to `save`; Cancel drops it through `cancel`. Writing belongs to the caller.
class RecordEditor : public QWidget {
    Q_OBJECT

public:
    RecordEditor(RecordFile file, std::function<void(const RecordFile&)> save, std::function<void()> cancel,
        QWidget* parent = nullptr);

    // The working copy as it stands.
    RecordFile file() const;
    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QString name_;
    QPlainTextEdit* editor_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace tovanel

#pragma once

#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace tovanel {

class AppController;
class PlainLabel;

// The content of a behavior's data window: a heading with the behavior's name, its JSON document
// (selectable, made anew whenever the behaviors or their published flags change) and the buttons
// Copy and Close.
class DataView : public QWidget {
    Q_OBJECT

public:
    DataView(
        AppController* controller, const QUuid& id, std::function<void()> close, QWidget* parent = nullptr);

    // What Close does: close the window the view stands in.
    void setClose(std::function<void()> close) { close_ = std::move(close); }

    // The document as last shown.
    QString document() const { return document_; }
    QString heading() const;
    QPushButton* copyButton() const { return copy_; }
    QPushButton* closeButton() const { return closeButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshSoon();
    void refresh();

    AppController* controller_ = nullptr;
    QUuid id_;
    QString document_;
    bool refreshQueued_ = false;
    PlainLabel* heading_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    std::function<void()> close_;
};

} // namespace tovanel

#pragma once

#include "app/app_controller.h"

#include <QList>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QFont;
class QLabel;

namespace tovanel {

// Says in words why a default model cannot answer: no server answers at its address, what answers
// there is no model server, or the server does not offer the model. One line per trouble, each with
// its own link: to the settings page where servers are set up, or to use a model the server offers
// instead. Hidden while every chosen server answers with its model or has not been tried yet.
class ServerHint : public QWidget {
    Q_OBJECT

public:
    // `stacked`: the lines centred and wrapped, apart (the empty card); otherwise close together at
    // the leading edge, each on one line (the status bar).
    ServerHint(AppController* controller, const QFont& font, bool stacked, QWidget* parent = nullptr);

    // The words shown, without the links' markup, one line each; empty while hidden.
    QStringList shown() const { return shown_; }
    QList<QLabel*> lines() const { return labels_; }
    void refresh();

private:
    // Takes the way out the line offers.
    void follow(qsizetype line);

    AppController* controller_ = nullptr;
    QList<AppController::ServerTrouble> troubles_;
    QFont font_;
    bool stacked_ = false;
    QBoxLayout* layout_ = nullptr;
    QList<QLabel*> labels_;
    QStringList shown_;
};

} // namespace tovanel

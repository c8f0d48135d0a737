#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QFont;
class QLabel;

namespace tovanel {

class AppController;

// Says in words which default model has no server that answers, one line per silent server with
// its own link to the settings page where servers are set up; hidden while every chosen server
// answers or has not been tried yet.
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
    AppController* controller_ = nullptr;
    QFont font_;
    bool stacked_ = false;
    QBoxLayout* layout_ = nullptr;
    QList<QLabel*> labels_;
    QStringList shown_;
};

} // namespace tovanel

#pragma once

#include <QLabel>

class QFont;

namespace tovanel {

class AppController;

// Says in words that no server of the chosen models answers, with a link to the settings page
// where servers are set up; hidden while one answers or has not been asked yet.
class ServerHint : public QLabel {
    Q_OBJECT

public:
    ServerHint(AppController* controller, const QFont& font, QWidget* parent = nullptr);

    // The words shown, without the link's markup; empty while hidden.
    QString shown() const { return shown_; }
    void refresh();

private:
    AppController* controller_ = nullptr;
    QString shown_;
};

} // namespace tovanel

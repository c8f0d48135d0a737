#pragma once

#include <QWidget>

class QLabel;
class QStackedLayout;

namespace tovanel {

class AppController;
class BehaviorFace;
class ServerHint;

// The right of the behaviors page: the selected behavior on a card, or a hint when none is
// selected. The face is made again whenever the stored behavior or the column setting changes.
class BehaviorPane : public QWidget {
    Q_OBJECT

public:
    explicit BehaviorPane(AppController* controller, QWidget* parent = nullptr);

    // The hint shown, empty while a behavior is shown.
    QString hint() const;
    // The name of the behavior shown, empty while the hint is shown.
    QString shownName() const;
    // The face shown; null while the hint is shown.
    BehaviorFace* face() const;
    // Above the hint while no server of the chosen models answers.
    ServerHint* serverHint() const { return server_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppController* controller_ = nullptr;
    QStackedLayout* card_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* hint_ = nullptr;
    ServerHint* server_ = nullptr;
    QWidget* holder_ = nullptr;
    BehaviorFace* face_ = nullptr;
    // The participants setting the face was made with.
    bool faceColumn_ = false;
};

} // namespace tovanel

#pragma once

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QMenu;
class QPushButton;

namespace tovanel {

class AppController;
class ComputeView;
struct Settings;
struct UpdateState;
class LanguageButton;
class OffOn;

// The settings page: the main language, keeping the machine awake, checking for updates with the
// version, the mark's animation and debug logging, over the model settings. Every choice takes
// effect at once: a switch sets its setting, saves "settings" and applies the surface on every
// click, also a click on the half already chosen. The page keeps nothing of its own and follows
// the settings and the updater's state as they change.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsView(AppController* controller, QWidget* parent = nullptr);

    // The names the language menu offers, in its order: the offered languages, with the current
    // one put first when it is not among them, so that it stays choosable and visibly chosen.
    static QStringList languageChoices(const QString& current);

    // "Check for updates" can be pressed only while the updater does nothing: not while it checks,
    // downloads or holds a release to install.
    static bool mayCheck(const UpdateState& state);

    QAbstractButton* backButton() const { return back_; }
    LanguageButton* languageButton() const { return language_; }
    OffOn* keepAwakeSwitch() const { return keepAwake_; }
    OffOn* animateIconSwitch() const { return animateIcon_; }
    OffOn* debugLoggingSwitch() const { return debugLogging_; }
    QPushButton* checkButton() const { return check_; }
    QLabel* versionLabel() const { return version_; }
    ComputeView* computeView() const { return compute_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showSettings(const Settings& settings);
    void showUpdates();
    void setSwitch(bool Settings::*field, bool on);

    AppController* controller_ = nullptr;
    QAbstractButton* back_ = nullptr;
    LanguageButton* language_ = nullptr;
    OffOn* keepAwake_ = nullptr;
    OffOn* animateIcon_ = nullptr;
    OffOn* debugLogging_ = nullptr;
    QPushButton* check_ = nullptr;
    QLabel* version_ = nullptr;
    ComputeView* compute_ = nullptr;
};

// The main language's menu button: the current language's name and a chevron on the field colour.
// Clicking opens the menu of languages.
class LanguageButton : public QWidget {
    Q_OBJECT

public:
    explicit LanguageButton(QWidget* parent = nullptr);

    QString face() const { return face_; }
    void setFace(const QString& name);
    // Made each time it opens, from the settings as they are then.
    QMenu* menu() const { return menu_; }

signals:
    void aboutToOpen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void open();

    QString face_;
    QMenu* menu_ = nullptr;
};

} // namespace tovanel

#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

namespace tovanel {

// The small dark window of a behavior's data and of the flags a training may read: titled,
// closable and resizable, placed anew over the middle of the main window at every opening (or in
// the middle of the screen while the main window is hidden). It is deleted once closed; onClose
// runs first, whichever way it closes.
class SmallWindow : public QWidget {
    Q_OBJECT

public:
    SmallWindow(const QString& title, QSize size, QWidget* content, std::function<void()> onClose);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void place(QSize size);

    std::function<void()> onClose_;
};

} // namespace tovanel

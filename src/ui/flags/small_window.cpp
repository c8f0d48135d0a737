#include "ui/flags/small_window.h"

#include "ui/controls/tint.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace tovanel {

namespace {

// The main window keeps its frame under this name, and goes by it.
const QString mainWindowName = QStringLiteral("Tovanel.main");

} // namespace

SmallWindow::SmallWindow(const QString& title, QSize size, QWidget* content, std::function<void()> onClose)
    : QWidget(
        nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
    , onClose_(std::move(onClose))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setAutoFillBackground(true);
    tint(this, QPalette::Window, Theme::surface());
    setMinimumSize(420, 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(this);
    layout->addWidget(content);
    place(size);
}

void SmallWindow::place(QSize size)
{
    QWidget* main = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == mainWindowName) {
            main = window;
            break;
        }
    }
    QRect area(QPoint(), size);
    if (main && main->isVisible()) {
        // The content, not the whole frame, stands over the main window's middle.
        area.moveCenter(main->frameGeometry().center());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area.moveCenter(screen->availableGeometry().center());
    }
    setGeometry(area);
}

void SmallWindow::closeEvent(QCloseEvent* event)
{
    if (onClose_) {
        // Once only: a second close while the window goes away tells nobody again.
        auto onClose = std::move(onClose_);
        onClose_ = nullptr;
        onClose();
    }
    event->accept();
}

} // namespace tovanel

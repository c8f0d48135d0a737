#include "app/app_controller.h"

#include "model/app_model.h"
#include "text/l10n.h"
#include "training/training.h"
#include "ui/flags/flags_view.h"
#include "ui/flags/small_window.h"

#include <QWidget>

namespace tovanel {

void AppController::showFlags(Training& training)
{
    if (QWidget* open = flagsWindow_) {
        open->raise();
        open->activateWindow();
        return;
    }
    // The title keeps the name the window was opened with; the heading follows the training.
    const QString title = L10n::text(
        QStringLiteral("Flags · {behavior}"), { { QStringLiteral("behavior"), training.name() } });
    auto* view = new FlagsView(this, &training, nullptr);
    view->setClose([view] { view->window()->close(); });
    QPointer<AppController> self(this);
    auto* window = new SmallWindow(title, QSize(700, 520), view, [self] {
        if (self)
            self->flagsWindow_ = nullptr;
    });
    flagsWindow_ = window;
    QPointer<Training> opened(&training);
    QPointer<QWidget> closing(window);
    connect(model_.get(), &AppModel::trainingChanged, window, [this, opened, closing] {
        if (closing && (!opened || model_->training().get() != opened.data()))
            closing->close();
    });
    // Unlike the data window, it does not activate the program.
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget* AppController::flagsWindow() const
{
    return flagsWindow_.data();
}

} // namespace tovanel

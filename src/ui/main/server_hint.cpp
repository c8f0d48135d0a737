#include "ui/main/server_hint.h"

#include "app/app_controller.h"
#include "compute/compute.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/controls/tint.h"
#include "ui/theme.h"

namespace tovanel {

ServerHint::ServerHint(AppController* controller, const QFont& font, QWidget* parent)
    : QLabel(parent)
    , controller_(controller)
{
    setObjectName(QStringLiteral("serverHint"));
    setFont(font);
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    tint(this, QPalette::WindowText, Theme::trouble());
    connect(this, &QLabel::linkActivated, this, [this] { controller_->openSettings(); });
    connect(&controller_->model(), &AppModel::settingsChanged, this, &ServerHint::refresh);
    if (Compute* compute = controller_->compute()) {
        connect(compute, &Compute::scansChanged, this, &ServerHint::refresh);
        connect(compute, &Compute::reachChanged, this, &ServerHint::refresh);
    }
    refresh();
}

void ServerHint::refresh()
{
    const std::optional<QString> address = controller_->silentServer();
    if (!address) {
        shown_.clear();
        setVisible(false);
        return;
    }
    const QString words = L10n::text(
        QStringLiteral("No model server answers at {address}."), { { QStringLiteral("address"), *address } });
    const QString link = L10n::text(QStringLiteral("Open Settings"));
    const QString next = words + u' ' + link;
    if (next != shown_) {
        shown_ = next;
        setText(words.toHtmlEscaped()
            + QStringLiteral(" <a href=\"settings\" style=\"color: %1;\">%2</a>")
                  .arg(Theme::text().name(), link.toHtmlEscaped()));
    }
    setVisible(true);
}

} // namespace tovanel

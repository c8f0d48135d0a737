#include "ui/main/server_hint.h"

#include "app/app_controller.h"
#include "compute/compute.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/controls/tint.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QLabel>

namespace tovanel {

namespace {

QString words(const AppController::SilentServer& silent)
{
    const L10n::Values address { { QStringLiteral("address"), silent.address } };
    if (silent.behaviors && silent.refining)
        return L10n::text(QStringLiteral("No model server answers at {address}."), address);
    if (silent.behaviors)
        return L10n::text(QStringLiteral("No model server answers at {address} for the behaviors."), address);
    return L10n::text(QStringLiteral("No model server answers at {address} for refining."), address);
}

} // namespace

ServerHint::ServerHint(AppController* controller, const QFont& font, bool stacked, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , font_(font)
    , stacked_(stacked)
{
    setObjectName(QStringLiteral("serverHint"));
    // One under the other in the status bar too: side by side, two lines would not fit its width.
    layout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(stacked ? 6 : 0);
    connect(&controller_->model(), &AppModel::settingsChanged, this, &ServerHint::refresh);
    if (Compute* compute = controller_->compute())
        connect(compute, &Compute::serversChanged, this, &ServerHint::refresh);
    refresh();
}

void ServerHint::refresh()
{
    const QList<AppController::SilentServer> silent = controller_->silentServers();
    QStringList next;
    for (const AppController::SilentServer& server : silent)
        next.append(words(server) + u' ' + L10n::text(QStringLiteral("Open Settings")));
    setVisible(!next.isEmpty());
    if (next == shown_)
        return;
    shown_ = next;
    while (labels_.size() < next.size()) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("serverHintLine"));
        label->setFont(font_);
        label->setTextFormat(Qt::RichText);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        if (stacked_) {
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
        }
        tint(label, QPalette::WindowText, Theme::trouble());
        connect(label, &QLabel::linkActivated, this, [this] { controller_->openSettings(); });
        layout_->addWidget(label);
        labels_.append(label);
    }
    const QString link = L10n::text(QStringLiteral("Open Settings"));
    for (qsizetype i = 0; i < labels_.size(); ++i) {
        QLabel* label = labels_.at(i);
        label->setVisible(i < silent.size());
        if (i >= silent.size())
            continue;
        label->setText(words(silent.at(i)).toHtmlEscaped()
            + QStringLiteral(" <a href=\"settings\" style=\"color: %1;\">%2</a>")
                  .arg(Theme::text().name(), link.toHtmlEscaped()));
    }
}

} // namespace tovanel

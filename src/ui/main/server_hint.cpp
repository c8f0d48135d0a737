/*
 * Turns the controller's list of server troubles into lines of text, each ending in a link that
 * offers a way out. A refresh runs once at construction and again on each settings, servers or
 * scans signal; it fetches the troubles, builds their plain words and rewrites the labels only
 * when those words differ from the ones shown. Label, trouble and text share one index, so a click
 * needs only its line number to find the trouble it acts on.
 */
#include "ui/main/server_hint.h"

#include "compute/compute.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/controls/tint.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QLabel>

namespace tovanel {

namespace {

using Trouble = AppController::ServerTrouble;

// The names a server offers, as many as a line can bear.
QString offeredNames(const QStringList& offered)
{
    // Three names are listed in full; of five, the first three are followed by an ellipsis.
    constexpr qsizetype shown = 3;
    QString names = offered.mid(0, shown).join(QStringLiteral(", "));
    if (offered.size() > shown)
        names += QStringLiteral(", \u2026");
    return L10n::isolated(names);
}

QString words(const Trouble& trouble)
{
    switch (trouble.kind) {
    case Trouble::Kind::silent: {
        const L10n::Values address { { QStringLiteral("address"), trouble.server } };
        // The case of both uses comes first, since either test below would also match it and name
        // only one of them.
        if (trouble.behaviors && trouble.refining)
            return L10n::text(QStringLiteral("No model server answers at {address}."), address);
        if (trouble.behaviors)
            return L10n::text(
                QStringLiteral("No model server answers at {address} for the behaviors."), address);
        return L10n::text(QStringLiteral("No model server answers at {address} for refining."), address);
    }
    case Trouble::Kind::notModelServer:
        return L10n::text(QStringLiteral("{server} answers, but not as a model server."),
            { { QStringLiteral("server"), trouble.server } });
    case Trouble::Kind::modelMissing:
        if (trouble.offered.isEmpty())
            return L10n::text(QStringLiteral("{model} is not on {server}, which offers no models."),
                { { QStringLiteral("model"), trouble.model }, { QStringLiteral("server"), trouble.server } });
        return L10n::text(QStringLiteral("{model} is not on {server}, which offers {models}."),
            { { QStringLiteral("model"), trouble.model }, { QStringLiteral("server"), trouble.server },
                { QStringLiteral("models"), offeredNames(trouble.offered) } });
    }
    return {};
}

// The way out the line offers: a model the server has, else the settings page.
QString linkWords(const Trouble& trouble)
{
    if (!trouble.instead.isEmpty())
        return L10n::text(QStringLiteral("Use {model}"), { { QStringLiteral("model"), trouble.instead } });
    return L10n::text(QStringLiteral("Open Settings"));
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
    // Without a compute object, only a change of the settings refreshes the lines.
    if (Compute* compute = controller_->compute()) {
        connect(compute, &Compute::serversChanged, this, &ServerHint::refresh);
        connect(compute, &Compute::scansChanged, this, &ServerHint::refresh);
    }
    refresh();
}

void ServerHint::follow(qsizetype line)
{
    // Labels outlive their troubles, so a line number can lie past the end of the present list.
    if (line < 0 || line >= troubles_.size())
        return;
    // A copy: using the model changes the settings, and the lines with them.
    const Trouble trouble = troubles_.at(line);
    if (trouble.instead.isEmpty())
        controller_->openSettings();
    else
        controller_->useOffered(trouble);
}

void ServerHint::refresh()
{
    const QList<Trouble> troubles = controller_->serverTroubles();
    QStringList next;
    for (const Trouble& trouble : troubles)
        next.append(words(trouble) + u' ' + linkWords(trouble));
    setVisible(!next.isEmpty());
    // Kept even when the words are unchanged: a trouble may differ in fields its words leave out,
    // and follow() hands the whole trouble to the controller.
    troubles_ = troubles;
    if (next == shown_)
        return;
    shown_ = next;
    // Labels are added but not removed. After three troubles shrink to one, the first label is
    // rewritten and the other two are hidden, ready for reuse.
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
        // The count before appending is the new label's own index. It stays right because labels
        // keep their places, and the link looks up whichever trouble is there when clicked.
        const qsizetype line = labels_.size();
        connect(label, &QLabel::linkActivated, this, [this, line] { follow(line); });
        layout_->addWidget(label);
        labels_.append(label);
    }
    for (qsizetype i = 0; i < labels_.size(); ++i) {
        QLabel* label = labels_.at(i);
        label->setVisible(i < troubles.size());
        if (i >= troubles.size())
            continue;
        // The label reads rich text, so server and model names are escaped to keep a "<" in them
        // from becoming markup. The sentence is joined outside arg(), so a "%1" within a name is
        // not taken for a placeholder.
        label->setText(words(troubles.at(i)).toHtmlEscaped()
            + QStringLiteral(" <a href=\"line\" style=\"color: %1;\">%2</a>")
                  .arg(Theme::text().name(), linkWords(troubles.at(i)).toHtmlEscaped()));
    }
}

} // namespace tovanel

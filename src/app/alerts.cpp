#include "app/alerts.h"

#include "text/l10n.h"

#include <QMessageBox>
#include <QPushButton>

namespace tovanel::Alerts {

Question removal(QString message, std::optional<QString> informative)
{
    return { std::move(message), std::move(informative), L10n::text(QStringLiteral("No")),
        L10n::text(QStringLiteral("Yes")) };
}

bool askModally(const Question& question)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tovanel"), question.message);
    if (question.informative)
        box.setInformativeText(*question.informative);
    // Plain texts: a name typed by the user is never read as markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* harmless = box.addButton(question.harmless, QMessageBox::RejectRole);
    QPushButton* change = box.addButton(question.change, QMessageBox::AcceptRole);
    change->setAutoDefault(false);
    box.setDefaultButton(harmless);
    box.setEscapeButton(harmless);
    box.exec();
    return box.clickedButton() == change;
}

void tellModally(const Notice& notice)
{
    const QMessageBox::Icon icon = notice.level == Notice::Level::critical ? QMessageBox::Critical
        : notice.level == Notice::Level::warning                           ? QMessageBox::Warning
                                                                           : QMessageBox::Information;
    QMessageBox box(icon, QStringLiteral("Tovanel"), notice.message);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(notice.informative);
    if (notice.button.isEmpty())
        box.setStandardButtons(QMessageBox::Ok);
    else
        box.setDefaultButton(box.addButton(notice.button, QMessageBox::AcceptRole));
    box.exec();
}

} // namespace tovanel::Alerts

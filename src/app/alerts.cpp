#include "app/alerts.h"

#include "text/l10n.h"

#include <QFileInfo>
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

namespace {

QMessageBox::Icon iconOf(Notice::Level level)
{
    return level == Notice::Level::critical ? QMessageBox::Critical
        : level == Notice::Level::warning   ? QMessageBox::Warning
                                            : QMessageBox::Information;
}

} // namespace

void tellModally(const Notice& notice)
{
    QMessageBox box(iconOf(notice.level), QStringLiteral("Tovanel"), notice.message);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(notice.informative);
    // Our own words rather than Qt's standard button: Qt has no translation for many of the
    // interface's languages, and its standard buttons carry an icon that its style draws over the
    // word in a right-to-left interface.
    box.setDefaultButton(box.addButton(
        notice.button.isEmpty() ? L10n::text(QStringLiteral("OK")) : notice.button, QMessageBox::AcceptRole));
    box.exec();
}

void offer(const Notice& notice, std::function<void()> act)
{
    auto* box = new QMessageBox(iconOf(notice.level), QStringLiteral("Tovanel"), notice.message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // Plain texts: names typed by the user are never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(notice.informative);
    QPushButton* button = box->addButton(notice.button, QMessageBox::AcceptRole);
    QPushButton* close = box->addButton(L10n::text(QStringLiteral("Close")), QMessageBox::RejectRole);
    box->setDefaultButton(button);
    box->setEscapeButton(close);
    QObject::connect(
        box, &QMessageBox::buttonClicked, box, [button, act = std::move(act)](QAbstractButton* chosen) {
            if (chosen == button && act)
                act();
        });
    box->show();
    box->raise();
    box->activateWindow();
}

QList<Notice> unreadable(const QStringList& setAside, const QStringList& keptInPlace)
{
    const auto names = [](const QStringList& paths) {
        QStringList result;
        for (const QString& path : paths)
            result.append(QFileInfo(path).fileName());
        return result.join(u'\n');
    };
    QList<Notice> notices;
    if (!setAside.isEmpty())
        notices.append({ L10n::text(QStringLiteral("Some of what Tovanel kept could not be read")),
            L10n::text(QStringLiteral("It was set aside, not deleted:\n{path}"),
                { { QStringLiteral("path"), names(setAside) } }),
            {}, Notice::Level::warning });
    // A document that could not even be moved aside is the only copy of what it holds; the store
    // leaves it alone for this run, and the user must know why changes to it are not kept.
    if (!keptInPlace.isEmpty())
        notices.append({ L10n::text(QStringLiteral("Some of what Tovanel kept could not be read")),
            L10n::text(
                QStringLiteral("It could not be set aside and is left as it was; changes to it are not "
                               "kept until Tovanel starts again:\n{path}"),
                { { QStringLiteral("path"), names(keptInPlace) } }),
            {}, Notice::Level::warning });
    return notices;
}

} // namespace tovanel::Alerts

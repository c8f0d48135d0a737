#include "text/times.h"

#include "base/clock.h"

#include <QLocale>

namespace tovanel::Times {

QString shortText(const QDateTime& date, const Clock& clock)
{
    const QDateTime local = date.toLocalTime();
    const QDate today = clock.wallNow().toLocalTime().date();
    const QDate day = local.date();
    QString format;
    if (day == today)
        format = QStringLiteral("HH:mm");
    else if (day.year() == today.year())
        format = QStringLiteral("d MMM HH:mm");
    else
        format = QStringLiteral("d MMM yyyy HH:mm");
    return QLocale::system().toString(local, format);
}

QString shortText(const QDateTime& date)
{
    return shortText(date, Clock::system());
}

} // namespace tovanel::Times

/*
 * Turns a TrafficEntry into the strings and the picture list that the traffic window shows. The
 * functions for time and seconds serve both the list rows and the detail text, so the two show the
 * same values. The detail text walks the turns in the same order as the picture list, which keeps
 * its picture numbers in step with that list.
 */
#include "ui/traffic/traffic_detail.h"

#include "compute/picture.h"
#include "text/l10n.h"

namespace tovanel::TrafficDetail {

namespace {

const QString dot = QStringLiteral(" \u00B7 ");
const QString wideDot = QStringLiteral("  \u00B7  ");

QString apiName(ProviderAPI api)
{
    return api == ProviderAPI::anthropic ? L10n::text(QStringLiteral("Anthropic"))
                                         : L10n::text(QStringLiteral("OpenAI-style"));
}

// "  [picture 2: 2880 x 1800, sent smaller, 1920 x 1200]"; nothing when the size cannot be read.
QString bracket(const QByteArray& png, int number)
{
    // The size comes from the stored bytes; when it cannot be read the picture gets no bracket but
    // still uses up its number.
    const std::optional<QSize> size = Picture::size(png);
    if (!size)
        return {};
    QString made = QStringLiteral("  [") + L10n::text(QStringLiteral("picture")) + QLatin1Char(' ')
        + QString::number(number) + QStringLiteral(": ") + QString::number(size->width())
        + QStringLiteral(" x ") + QString::number(size->height());
    const QSize sent = Picture::sentSize(size->width(), size->height());
    // Only the widths are compared: 1920 against 2880 adds the second size, while equal widths end
    // the bracket after the first.
    if (sent.width() < size->width()) {
        made += QStringLiteral(", ")
            + L10n::text(QStringLiteral("sent smaller, {width} x {height}"),
                { { QStringLiteral("width"), sent.width() }, { QStringLiteral("height"), sent.height() } });
    }
    return made + QLatin1Char(']');
}

} // namespace

QList<QByteArray> images(const TrafficEntry& entry)
{
    QList<QByteArray> all;
    for (const ChatTurn& turn : entry.turns)
        all.append(turn.images);
    return all;
}

QString time(const TrafficEntry& entry)
{
    return entry.when.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QString seconds(const TrafficEntry& entry)
{
    // Unset means there is no duration yet; a set 0.0 still prints as "0.0 s".
    if (!entry.seconds)
        return QStringLiteral("\u2026");
    return QString::number(*entry.seconds, 'f', 1) + QStringLiteral(" s");
}

QString modelCell(const TrafficEntry& entry)
{
    return entry.model + dot + entry.address + dot + entry.thinking.title();
}

QString text(const std::optional<TrafficEntry>& entry)
{
    if (!entry)
        return L10n::text(QStringLiteral("Choose a request to see it."));

    QString made = time(*entry) + QStringLiteral("  ") + entry->asker;
    for (const QString& part : { entry->model, entry->address, apiName(entry->api),
             L10n::text(QStringLiteral("thinking")) + QLatin1Char(' ') + entry->thinking.title(),
             seconds(*entry), entry->outcome })
        made += wideDot + part;
    made += QStringLiteral("\n\n");

    made += L10n::text(QStringLiteral("SENT")) + QLatin1Char('\n');
    // Counts on across the turns: with two pictures in the first turn and one in the second, the
    // last is picture 3, at index 2 of images().
    int number = 0;
    for (const ChatTurn& turn : entry->turns) {
        made += QStringLiteral("-- ") + turn.role.word();
        for (const QByteArray& png : turn.images)
            made += bracket(png, ++number);
        made += QLatin1Char('\n') + turn.text + QStringLiteral("\n\n");
    }
    made += L10n::text(QStringLiteral("BACK")) + QLatin1Char('\n') + entry->back;
    return made;
}

} // namespace tovanel::TrafficDetail

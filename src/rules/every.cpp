/*
 * Turns a model's JSON or a stored object into a timer range, draws waits from it and words it for
 * people and for models. Both ways in pass each end through bounded and then put the two in order,
 * which pick and the wording methods build on. They differ on a number of 0 or below: parse
 * refuses it, while readJson pulls it up to the shortest wait.
 */
#include "rules/every.h"

#include "rules/decimal.h"
#include "rules/step.h"
#include "text/l10n.h"
#include "text/white_space.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovanel {

namespace {

double bounded(double seconds)
{
    return std::clamp(seconds, Every::shortest, Every::longest);
}

// A number from any JSON value a model may write one as.
std::optional<double> numberOf(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isBool())
        return value.toBool() ? 1.0 : 0.0;
    // A number too large for a double comes back as infinity, so "1e999" ends as 86400 once
    // bounded.
    if (value.isString())
        return wholeDecimal(trimmedSpaces(value.toString()));
    return std::nullopt;
}

bool whole(double value)
{
    return std::round(value) == value;
}

// One end of a timer in the largest unit that holds it whole.
struct Counted {
    double count = 0;
    int unit = 0; // 0 seconds, 1 minutes, 2 hours
};

Counted counted(double seconds)
{
    // 7200 gives 2 hours, 5400 gives 90 minutes because 1.5 hours is not whole, and 90 stays 90
    // seconds.
    if (seconds >= 3600 && whole(seconds / 3600))
        return { seconds / 3600, 2 };
    if (seconds >= 60 && whole(seconds / 60))
        return { seconds / 60, 1 };
    return { seconds, 0 };
}

// Both tables are indexed by Counted::unit and must keep its order.
constexpr std::array<const char16_t*, 3> singular { u"second", u"minute", u"hour" };
constexpr std::array<const char16_t*, 3> plural { u"seconds", u"minutes", u"hours" };

} // namespace

std::optional<Every> Every::parse(const QJsonValue& value)
{
    // The sign is tested before clamping, which would otherwise turn 0 into a 1 second timer; 0.2
    // does become 1.
    if (const std::optional<double> seconds = numberOf(value); seconds && *seconds > 0)
        return Every { bounded(*seconds), bounded(*seconds) };
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<double> high = numberOf(object.value(u"max"));
    const std::optional<double> low = numberOf(object.value(u"min"));
    // An end that is missing or no number takes the other's value: max 10 alone gives 10 to 10. An
    // end that is a number of 0 or below refuses the whole timer.
    const std::optional<double> first = low ? low : high;
    const std::optional<double> second = high ? high : first;
    if (!first || !second || !(*first > 0) || !(*second > 0))
        return std::nullopt;
    // The braces choose the overload that returns copies; the two-argument form would return
    // references to temporaries that are gone by the next line.
    const auto [least, most] = std::minmax({ bounded(*first), bounded(*second) });
    return Every { least, most };
}

double Every::pick() const
{
    if (min == max)
        return min;
    // One of 2^53 + 1 evenly spaced points, so that both ends can be drawn.
    constexpr quint64 steps = quint64(1) << 53;
    // bounded leaves out its argument, so the + 1 lets r reach steps.
    const quint64 r = QRandomGenerator::global()->bounded(steps + 1);
    if (r == steps)
        return max;
    return min + (max - min) * (double(r) / double(steps));
}

QString Every::shown() const
{
    if (min == max)
        return L10n::text(
            QStringLiteral("every {seconds} s"), { { QStringLiteral("seconds"), Step::number(min) } });
    return L10n::text(QStringLiteral("every {min} to {max} s"),
        { { QStringLiteral("min"), Step::number(min) }, { QStringLiteral("max"), Step::number(max) } });
}

QString Every::description() const
{
    const Counted low = counted(min);
    const Counted high = counted(max);
    if (min == max) {
        if (low.count == 1)
            return QStringLiteral("every ") + QString::fromUtf16(singular[low.unit]);
        return QStringLiteral("every %1 %2")
            .arg(Step::number(low.count), QString::fromUtf16(plural[low.unit]));
    }
    // 3600 and 7200 give "every 1 to 2 hours"; 3600 and 5400 count in different units, so both are
    // told in seconds.
    if (low.unit == high.unit)
        return QStringLiteral("every %1 to %2 %3")
            .arg(Step::number(low.count), Step::number(high.count), QString::fromUtf16(plural[low.unit]));
    return QStringLiteral("every %1 to %2 seconds").arg(Step::number(min), Step::number(max));
}

void readJson(const JsonIn& in, Every& out)
{
    const double low = in.required<double>(u"min");
    const double high = in.required<double>(u"max");
    // A stored min of 600 with a max of 0 becomes 1 to 600.
    std::tie(out.min, out.max) = std::minmax({ bounded(low), bounded(high) });
}

QJsonValue toJson(const Every& value)
{
    JsonObjectOut o;
    o.put(u"min", value.min);
    o.put(u"max", value.max);
    return o;
}

} // namespace tovanel

#include "rules/step.h"

#include <cmath>
#include <cstdio>

namespace tovanel {

Step Step::click(Click kind, std::optional<QString> target)
{
    return Step { ClickStep { kind, std::move(target) } };
}

Step Step::press(const QString& keys)
{
    return Step { PressStep { keys } };
}

Step Step::type(const QString& text)
{
    return Step { TypeStep { text } };
}

Step Step::scroll(bool up, bool overArea)
{
    return Step { ScrollStep { up, overArea } };
}

Step Step::wait(double seconds)
{
    return Step { WaitStep { seconds } };
}

QString Step::number(double value)
{
    // Whole means equal to itself rounded half away from zero; 2^63 is the first double past the
    // signed 64-bit range.
    if (std::isfinite(value) && std::round(value) == value && value >= -9223372036854775808.0
        && value < 9223372036854775808.0)
        return QString::number(qint64(value));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return QString::fromLatin1(buffer);
}

namespace {

constexpr std::array caseKeys { u"click", u"press", u"type", u"scroll", u"wait" };

} // namespace

void readJson(const JsonIn& in, Step& out)
{
    if (!in.expectObject())
        return;
    int found = 0;
    const char16_t* which = nullptr;
    for (const char16_t* key : caseKeys) {
        if (in.hasKey(key)) {
            ++found;
            which = key;
        }
    }
    if (found != 1) {
        in.fail(QStringLiteral("Invalid number of keys found, expected one."));
        return;
    }
    const QStringView key(which);
    const JsonIn inner = in.at(key);
    if (!inner.expectObject())
        return;
    if (key == u"click") {
        Step::ClickStep click;
        click.kind = inner.required<Step::Click>(u"_0");
        click.target = inner.maybe<QString>(u"target");
        out.action = click;
    } else if (key == u"press") {
        out.action = Step::PressStep { inner.required<QString>(u"_0") };
    } else if (key == u"type") {
        out.action = Step::TypeStep { inner.required<QString>(u"_0") };
    } else if (key == u"scroll") {
        Step::ScrollStep scroll;
        scroll.up = inner.required<bool>(u"up");
        scroll.overArea = inner.required<bool>(u"overArea");
        out.action = scroll;
    } else {
        out.action = Step::WaitStep { inner.required<double>(u"_0") };
    }
}

QJsonValue toJson(const Step& value)
{
    JsonObjectOut inner;
    QStringView key;
    if (const auto* click = std::get_if<Step::ClickStep>(&value.action)) {
        key = u"click";
        inner.put(u"_0", click->kind);
        inner.putIf(u"target", click->target);
    } else if (const auto* press = std::get_if<Step::PressStep>(&value.action)) {
        key = u"press";
        inner.put(u"_0", press->keys);
    } else if (const auto* type = std::get_if<Step::TypeStep>(&value.action)) {
        key = u"type";
        inner.put(u"_0", type->text);
    } else if (const auto* scroll = std::get_if<Step::ScrollStep>(&value.action)) {
        key = u"scroll";
        inner.put(u"up", scroll->up);
        inner.put(u"overArea", scroll->overArea);
    } else {
        key = u"wait";
        inner.put(u"_0", std::get<Step::WaitStep>(value.action).seconds);
    }
    QJsonObject outer;
    outer.insert(key, inner.object());
    return outer;
}

} // namespace tovanel

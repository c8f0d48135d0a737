/*
 * Turns a stream of raw input events into a clock of the user's last input and a set of held
 * modifier codes, and tests a BackSpace press against that set. Until key roles are set, no press
 * counts as the stop key. A separate parser looks for one option in the server's keyboard
 * settings.
 */
#include "platform/raw_input.h"

#include <QList>

namespace tovanel {

void RawInputJudge::setPosterDevices(QSet<int> devices)
{
    posters_ = std::move(devices);
}

void RawInputJudge::setKeyRoles(KeyRoles roles)
{
    roles_ = std::move(roles);
    // A new map may give the held codes other meanings; what is held from now on counts.
    held_.clear();
}

bool RawInputJudge::take(const RawEvent& event)
{
    if (!posters_.contains(event.sourceDevice))
        lastUserMs_ = event.atMs;

    const bool modifier = roles_.control.contains(event.keycode) || roles_.alt.contains(event.keycode)
        || roles_.shift.contains(event.keycode) || roles_.super.contains(event.keycode);
    if (event.kind == RawEvent::Kind::keyRelease) {
        held_.remove(event.keycode);
        return false;
    }
    if (event.kind != RawEvent::Kind::keyPress)
        return false;
    if (modifier) {
        // Codes are kept one by one, so releasing one Control key while another is down still
        // leaves Control held.
        held_.insert(event.keycode);
        return false;
    }
    if (!roles_.backSpace.contains(event.keycode))
        return false;
    auto anyHeld = [this](const QSet<quint8>& codes) { return held_.intersects(codes); };
    return anyHeld(roles_.control) && anyHeld(roles_.alt) && !anyHeld(roles_.shift) && !anyHeld(roles_.super);
}

bool zapsServer(const QByteArray& rulesNames)
{
    // An empty field keeps its place, so with no variant the options are still at index 4.
    const QList<QByteArray> parts = rulesNames.split('\0');
    // rules, model, layout, variant, options
    if (parts.size() < 5)
        return false;
    for (const QByteArray& option : parts.at(4).split(',')) {
        if (option.trimmed() == "terminate:ctrl_alt_bksp")
            return true;
    }
    return false;
}

} // namespace tovanel

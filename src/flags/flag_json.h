#pragma once

// How the flag records are stored inside a behavior's compiled rules.

#include "base/json.h"
#include "flags/flag_model.h"
#include "flags/flag_read.h"

namespace tovanel {

void readJson(const JsonIn& in, FlagSpec::Detail& out);
QJsonValue toJson(const FlagSpec::Detail& value);

// "kind" may be missing in older forms: an object flag when "details" is there, else yes/no.
void readJson(const JsonIn& in, FlagSpec& out);
QJsonValue toJson(const FlagSpec& value);

// Without "anywhere", a read means any project exactly when it has no "project" key at all. The
// writer always writes "anywhere" and leaves "project" out when there is none.
void readJson(const JsonIn& in, FlagRead& out);
QJsonValue toJson(const FlagRead& value);

// Also reads the older flat form, with "behavior" and "flag" beside "test" in place of "read"; it
// is written back in the current form.
void readJson(const JsonIn& in, Requirement& out);
QJsonValue toJson(const Requirement& value);

} // namespace tovanel

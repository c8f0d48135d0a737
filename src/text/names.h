#pragma once

#include <QString>
#include <QStringList>

namespace tovanel {

// Names of projects, behaviors and flags are typed by people, written back by models and repeated
// in references, so they are never compared as raw text: "Chat-Reader", "chat reader" and
// " Chat_Reader " are one name.
namespace Names {

// Letters and digits only, runs joined by single spaces.
QString normal(const QString& name);

// The normal form lower-cased, independent of the interface language: what "the same name" means.
QString folded(const QString& name);

bool same(const QString& a, const QString& b);

// A normal name that is not the same name as any of `among`: the name itself, else numbered
// " 2", " 3", …; the fallback stands in for a name with nothing left after normalising.
QString unique(const QString& name, const QStringList& among, const QString& fallback);

} // namespace Names

} // namespace tovanel

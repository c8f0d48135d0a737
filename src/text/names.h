#pragma once

#include <QHash>
#include <QSet>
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

// The names already given among siblings, for giving many unique names in a row (a whole project's
// behaviors at load): each name is folded once, and numbering goes on where it last stopped, so the
// whole run grows with the count of names rather than with its square.
class Taken {
public:
    // As `unique` above, against every name taken so far; the name given is taken too.
    QString give(const QString& name, const QString& fallback);
    // Counts a name as taken as it stands, without numbering it.
    void take(const QString& name) { folded_.insert(folded(name)); }

private:
    QSet<QString> folded_;
    // The first number not yet tried after each folded base.
    QHash<QString, qint64> next_;
};

} // namespace Names

} // namespace tovanel

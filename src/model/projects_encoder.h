#pragma once

#include "base/id_hash.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QUuid>

namespace tovanel {

struct Project;

// Makes the bytes of the "projects" document exactly as encoding the whole list would, but encodes
// a behavior again only when its revision differs from the one its kept bytes were made at: at
// twenty thousand kept lines a whole encode costs a core a quarter of a second, and a change
// touches one behavior. Projects' own fields are small and always encoded anew.
//
// Revisions are the model's business: a behavior's revision must change whenever anything stored
// of it does; an id the revisions do not hold is at revision 0. Safe to call from any one thread at
// a time; the store's writer calls it on its own thread.
class ProjectsEncoder {
public:
    using Revisions = IdHash<quint64>;

    QByteArray encode(const QList<Project>& projects, const Revisions& revisions);

    // How many behaviors the last encode had to encode anew.
    int lastEncodedCount() const;

private:
    struct Kept {
        quint64 revision = 0;
        QByteArray bytes;
    };
    mutable QMutex mutex_;
    IdHash<Kept> kept_;
    int lastEncoded_ = 0;
    qsizetype lastSize_ = 0;
};

} // namespace tovanel

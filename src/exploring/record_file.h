#pragma once

#include "base/json.h"

#include <QString>

namespace tovanel {

// One record that exploring keeps: a named markdown text. The name is a key inside the sealed
// "records" document and never a path: nothing on disk is named after it.
struct RecordFile {
    // Normalised by Records::fileName, e.g. "findings.md".
    QString name;
    // Never empty when stored.
    QString text;

    // 0 for an empty text, else the line feeds plus one (a final line feed counts the empty line
    // after it).
    qsizetype lines() const;

    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const RecordFile&) const = default;
};

void readJson(const JsonIn& in, RecordFile& out);
QJsonValue toJson(const RecordFile& value);

} // namespace tovanel

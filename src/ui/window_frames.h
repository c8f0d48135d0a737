#pragma once

#include <QString>

class QWidget;

namespace tovanel {

// Where the frames of the program's windows are kept between runs: one entry per window under its
// name ("Tovanel.main", "Tovanel.traffic") in the program's own settings file beside the user's
// other configuration, apart from the sealed documents.
namespace WindowFrames {

// Puts the window where a frame saved under `key` says; a window without one stays as it is.
void restore(QWidget* window, const QString& key);
void save(const QWidget* window, const QString& key);

} // namespace WindowFrames

} // namespace tovanel

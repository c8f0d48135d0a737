#pragma once

#include <QString>

class QSize;
class QWidget;

namespace tovanel {

// Where the frames of the program's windows are kept between runs: one entry per window under its
// name ("Tovanel.main", "Tovanel.traffic") in the program's own settings file beside the user's
// other configuration, apart from the sealed documents.
namespace WindowFrames {

// Puts the window where a frame saved under `key` says; a window without one stays as it is.
void restore(QWidget* window, const QString& key);
void save(const QWidget* window, const QString& key);
// Gives a new window its first size centred on the main screen, then the frame saved under `key`
// when there is one.
void place(QWidget* window, const QSize& first, const QString& key);
// From now on saves the window's frame under `key` a moment after each move or resize while it is
// shown, and when it closes.
void keep(QWidget* window, const QString& key);

} // namespace WindowFrames

} // namespace tovanel

#pragma once

#include <QList>
#include <QString>

class QRect;
class QSize;
class QWidget;

namespace tovanel {

// Where the frames of the program's windows are kept between runs: one entry per window under its
// name ("Tovanel.main", "Tovanel.traffic") in the program's own settings file beside the user's
// other configuration, apart from the sealed documents.
namespace WindowFrames {

// Puts the window where a frame saved under `key` says, moved onto a screen that exists now; a
// window without one stays as it is.
void restore(QWidget* window, const QString& key);
// The frame itself when it lies wholly in one of the screens' usable areas; otherwise moved into
// the one it overlaps most, or the first when it overlaps none, keeping its size (one larger than
// that area is moved to its top left corner). With no screens, the frame itself.
QRect onScreen(const QRect& frame, const QList<QRect>& screens);
void save(const QWidget* window, const QString& key);
// Gives a new window its first size centred on the main screen, then the frame saved under `key`
// when there is one.
void place(QWidget* window, const QSize& first, const QString& key);
// From now on saves the window's frame under `key` a moment after each move or resize while it is
// shown, and when it closes.
void keep(QWidget* window, const QString& key);
// True the first time it is asked about `key` for this user, false ever after: for what a window
// tells only once.
bool firstTime(const QString& key);

} // namespace WindowFrames

} // namespace tovanel

#pragma once

#include <QColor>
#include <QFont>
#include <QtGlobal>

class QApplication;

namespace tovanel {

// The one palette and type scale of every window. The interface is dark throughout and nothing
// switches it: no setting and no desktop colour scheme changes these values. Sizes are device-
// independent pixels, so the fixed heights and line arithmetic of the views hold on every screen.
namespace Theme {

const QColor& chrome();
const QColor& surface();
const QColor& raised();
const QColor& field();
const QColor& line();
// A pale cyan, not a grey.
const QColor& text();
const QColor& quiet();
const QColor& dim();
const QColor& watching();
const QColor& watchingDot();
const QColor& acting();
const QColor& trouble();
const QColor& go();
const QColor& updateArc();
const QColor& updateHover();
const QColor& updateInk();
const QColor& upToDate();
const QColor& upToDateInk();
const QColor& tipEdge();

const QFont& body();
const QFont& small();
const QFont& label();
const QFont& heading();
const QFont& mono();
// The system font at another size and weight, for the few texts (titles, tags) that use none of the
// named fonts.
QFont font(int pixels, QFont::Weight weight);

// Makes the fonts above again for the interface's language where it draws Han characters in forms
// of its own (Japanese, Chinese, Korean), and sets the application font to the new body font.
// Widgets made afterwards, and text drawn with these fonts afterwards, take the new faces.
void followLanguage();

// A colour packed as 0xRRGGBB moved towards white by `fraction` (0 to 1), packed the same way.
quint32 lift(quint32 packed, double fraction);

QColor fromPacked(quint32 packed);

// Dresses the whole program: the Fusion style with a palette made of the colours above, and the
// body font as the application font, so widgets that no view styles by hand still fit in.
void apply(QApplication& app);

} // namespace Theme

} // namespace tovanel

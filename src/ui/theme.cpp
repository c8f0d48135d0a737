#include "ui/theme.h"

#include "text/l10n.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QLocale>
#include <QPalette>
#include <QStyleFactory>
#include <QToolTip>

#include <cmath>

namespace tovanel::Theme {

namespace {

QColor rgb(int red, int green, int blue)
{
    return QColor::fromRgb(red, green, blue);
}

// Han characters are shared by Chinese, Japanese and Korean but drawn differently in each, and a
// system's fallback picks one face for all of them. The interface's language chooses the face
// named right after the system font, so a Japanese interface draws Japanese forms, a Chinese one
// Chinese forms. Other languages leave the choice to the system.
QString hanFace(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Japanese:
        return QStringLiteral("Noto Sans CJK JP");
    case QLocale::Korean:
        return QStringLiteral("Noto Sans CJK KR");
    case QLocale::Chinese:
        return locale.script() == QLocale::TraditionalHanScript ? QStringLiteral("Noto Sans CJK TC")
                                                                : QStringLiteral("Noto Sans CJK SC");
    default:
        return {};
    }
}

QFont::StyleStrategy strategyFor(const QString& face)
{
    if (face.endsWith(QStringLiteral(" JP")))
        return QFont::PreferOutline;
    if (face.endsWith(QStringLiteral(" SC")))
        return QFont::PreferQuality;
    if (face.endsWith(QStringLiteral(" TC")))
        return QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferQuality);
    return QFont::ForceOutline;
}

QString& languageFace()
{
    static QString face;
    return face;
}

QFont sized(QFontDatabase::SystemFont kind, int pixels, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(kind);
    // The system font is often named by an alias ("Sans Serif") that is no face of its own: listed
    // before the Han face it would be passed over for it, and the Han face would draw the Latin
    // letters too, heavier than the rest of the interface. The face the alias stands for comes
    // first, and the Han face draws only what that face has no letters for: Han, kana and hangul.
    if (const QString& face = languageFace(); !face.isEmpty()) {
        font.setFamilies({ QFontInfo(font).family(), face });
        // Qt keeps the faces that stand in for the first one's missing letters with that face and
        // its strategy, and would go on drawing Han in the face of the first language that needed
        // one. A strategy of each Han face's own, none of which changes how an outline face is
        // chosen or drawn, keeps them apart.
        font.setStyleStrategy(strategyFor(face));
    }
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The named fonts, made again when the interface's language changes its Han face.
struct Fonts {
    QFont body = sized(QFontDatabase::GeneralFont, 13, QFont::Normal);
    QFont small = sized(QFontDatabase::GeneralFont, 11, QFont::Normal);
    QFont label = sized(QFontDatabase::GeneralFont, 11, QFont::Medium);
    QFont heading = sized(QFontDatabase::GeneralFont, 19, QFont::Medium);
    QFont mono = sized(QFontDatabase::FixedFont, 11, QFont::Normal);
    QHash<int, QFont> other;
};

Fonts& fonts()
{
    static Fonts made;
    return made;
}

} // namespace

// Function-local statics: each colour is made once, on first use, safely under concurrent first
// access, and never changes afterwards. The fonts change only with the interface's language, on
// the main thread, the only one that draws.
const QColor& chrome()
{
    static const QColor c = rgb(32, 32, 32);
    return c;
}

const QColor& surface()
{
    static const QColor c = rgb(40, 40, 40);
    return c;
}

const QColor& raised()
{
    static const QColor c = rgb(43, 43, 43);
    return c;
}

const QColor& field()
{
    static const QColor c = rgb(64, 64, 64);
    return c;
}

const QColor& line()
{
    static const QColor c = rgb(80, 80, 80);
    return c;
}

const QColor& text()
{
    static const QColor c = rgb(192, 255, 255);
    return c;
}

const QColor& quiet()
{
    static const QColor c = rgb(128, 128, 128);
    return c;
}

const QColor& dim()
{
    static const QColor c = rgb(90, 90, 90);
    return c;
}

const QColor& watching()
{
    static const QColor c = rgb(192, 0, 192);
    return c;
}

const QColor& watchingDot()
{
    static const QColor c = rgb(205, 51, 205);
    return c;
}

const QColor& acting()
{
    static const QColor c = rgb(224, 138, 48);
    return c;
}

const QColor& trouble()
{
    static const QColor c = rgb(224, 82, 82);
    return c;
}

const QColor& go()
{
    static const QColor c = rgb(82, 196, 110);
    return c;
}

const QColor& updateArc()
{
    static const QColor c = fromPacked(lift(0xC000C0, 0.10));
    return c;
}

const QColor& updateHover()
{
    static const QColor c = fromPacked(lift(0xC000C0, 0.28));
    return c;
}

const QColor& updateInk()
{
    static const QColor c = rgb(255, 255, 255);
    return c;
}

const QColor& upToDate()
{
    static const QColor c = rgb(56, 216, 96);
    return c;
}

const QColor& upToDateInk()
{
    static const QColor c = rgb(0, 0, 0);
    return c;
}

const QColor& tipEdge()
{
    static const QColor c = fromPacked(lift(0x404040, 0.45));
    return c;
}

QFont font(int pixels, QFont::Weight weight)
{
    // Views ask for these while painting; each size and weight is made once per language.
    const int key = pixels * 1000 + int(weight);
    QHash<int, QFont>& other = fonts().other;
    const auto found = other.constFind(key);
    if (found != other.cend())
        return found.value();
    return other.insert(key, sized(QFontDatabase::GeneralFont, pixels, weight)).value();
}

const QFont& body()
{
    return fonts().body;
}

const QFont& small()
{
    return fonts().small;
}

const QFont& label()
{
    return fonts().label;
}

const QFont& heading()
{
    return fonts().heading;
}

const QFont& mono()
{
    return fonts().mono;
}

void followLanguage()
{
    const QString face = hanFace(L10n::locale());
    if (face == languageFace())
        return;
    languageFace() = face;
    fonts() = Fonts();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setFont(body());
}

quint32 lift(quint32 packed, double fraction)
{
    quint32 out = 0;
    for (const int shift : { 16, 8, 0 }) {
        const quint32 c = (packed >> shift) & 0xFF;
        // std::round takes halves away from zero: 25.5 becomes 26.
        const auto lifted = static_cast<quint32>(std::round(c + (255.0 - c) * fraction));
        out |= lifted << shift;
    }
    return out;
}

QColor fromPacked(quint32 packed)
{
    return rgb(int((packed >> 16) & 0xFF), int((packed >> 8) & 0xFF), int(packed & 0xFF));
}

void apply(QApplication& app)
{
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);

    QPalette palette;
    palette.setColor(QPalette::Window, chrome());
    palette.setColor(QPalette::WindowText, text());
    palette.setColor(QPalette::Base, field());
    palette.setColor(QPalette::AlternateBase, surface());
    palette.setColor(QPalette::Text, text());
    palette.setColor(QPalette::Button, surface());
    palette.setColor(QPalette::ButtonText, text());
    palette.setColor(QPalette::BrightText, updateInk());
    palette.setColor(QPalette::Highlight, watching());
    palette.setColor(QPalette::HighlightedText, updateInk());
    palette.setColor(QPalette::Link, watchingDot());
    palette.setColor(QPalette::LinkVisited, watching());
    palette.setColor(QPalette::ToolTipBase, surface());
    palette.setColor(QPalette::ToolTipText, text());
    palette.setColor(QPalette::PlaceholderText, quiet());
    // Fusion draws frames, bevels and grooves from these.
    palette.setColor(QPalette::Light, line());
    palette.setColor(QPalette::Midlight, field());
    palette.setColor(QPalette::Mid, line());
    palette.setColor(QPalette::Dark, chrome().darker(130));
    palette.setColor(QPalette::Shadow, upToDateInk());
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, dim());
    palette.setColor(QPalette::Disabled, QPalette::Highlight, line());

    app.setPalette(palette);
    QToolTip::setPalette(palette);
    app.setFont(body());

    // Fusion draws a scroll bar's handle darker than its groove and gives it arrow buttons in the
    // text colour; on the dark surfaces every bar is a quiet handle on the surface instead.
    app.setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: %1; width: 10px; margin: 0; border: none; }"
        "QScrollBar:horizontal { background: %1; height: 10px; margin: 0; border: none; }"
        "QScrollBar::handle { background: %2; border-radius: 3px; margin: 2px; }"
        "QScrollBar::handle:vertical { min-height: 24px; }"
        "QScrollBar::handle:horizontal { min-width: 24px; }"
        "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %3; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
                          .arg(surface().name(), line().name(), quiet().name()));
}

} // namespace tovanel::Theme

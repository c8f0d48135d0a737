#include "rules/keys.h"

#include "text/l10n.h"
#include "text/white_space.h"

#include <QString>
#include <QStringList>

#include <array>
#include <string_view>
#include <utility>

namespace tovanel::Keys {

namespace {

// The single characters that name a key: the letters, digits and punctuation of a US layout's
// main block. Upper-case letters reach this in lower case, so "A" is the a key without Shift.
constexpr std::u16string_view characterKeys = u"abcdefghijklmnopqrstuvwxyz0123456789=-][';\\,/.`";

// "delete" is the key a Mac labels delete, which deletes backwards; "del" and "forward delete"
// delete forwards.
constexpr std::array<std::pair<std::u16string_view, quint32>, 41> namedKeys { {
    { u"return", Keysym::returnKey },
    { u"enter", Keysym::returnKey },
    { u"tab", Keysym::tab },
    { u"space", Keysym::space },
    { u"spacebar", Keysym::space },
    { u"backspace", Keysym::backSpace },
    { u"delete", Keysym::backSpace },
    { u"del", Keysym::deleteKey },
    { u"forward delete", Keysym::deleteKey },
    { u"escape", Keysym::escape },
    { u"esc", Keysym::escape },
    { u"left", Keysym::left },
    { u"right", Keysym::right },
    { u"down", Keysym::down },
    { u"up", Keysym::up },
    { u"arrow left", Keysym::left },
    { u"arrow right", Keysym::right },
    { u"arrow down", Keysym::down },
    { u"arrow up", Keysym::up },
    { u"left arrow", Keysym::left },
    { u"right arrow", Keysym::right },
    { u"down arrow", Keysym::down },
    { u"up arrow", Keysym::up },
    { u"home", Keysym::home },
    { u"end", Keysym::end },
    { u"pageup", Keysym::pageUp },
    { u"page up", Keysym::pageUp },
    { u"pagedown", Keysym::pageDown },
    { u"page down", Keysym::pageDown },
    { u"f1", Keysym::f1 },
    { u"f2", Keysym::f1 + 1 },
    { u"f3", Keysym::f1 + 2 },
    { u"f4", Keysym::f1 + 3 },
    { u"f5", Keysym::f1 + 4 },
    { u"f6", Keysym::f1 + 5 },
    { u"f7", Keysym::f1 + 6 },
    { u"f8", Keysym::f1 + 7 },
    { u"f9", Keysym::f1 + 8 },
    { u"f10", Keysym::f1 + 9 },
    { u"f11", Keysym::f1 + 10 },
    { u"f12", Keysym::f1 + 11 },
} };

enum class Modifier { control, alt, shift };

// A Linux program's shortcuts use Ctrl where a Mac's use Command, so the Command words, and the
// other keyboards' words for that key, hold Control.
constexpr std::array<std::pair<std::u16string_view, Modifier>, 17> modifierWords { {
    { u"ctrl", Modifier::control },
    { u"control", Modifier::control },
    { u"ctl", Modifier::control },
    { u"\u2303", Modifier::control },
    { u"cmd", Modifier::control },
    { u"command", Modifier::control },
    { u"\u2318", Modifier::control },
    { u"win", Modifier::control },
    { u"windows", Modifier::control },
    { u"super", Modifier::control },
    { u"meta", Modifier::control },
    { u"alt", Modifier::alt },
    { u"option", Modifier::alt },
    { u"opt", Modifier::alt },
    { u"\u2325", Modifier::alt },
    { u"shift", Modifier::shift },
    { u"\u21e7", Modifier::shift },
} };

// The keys of the desktop have names too, so that a step that names one is refused as such
// rather than as a word nobody knows. As X names them, "XF86" and an underscore aside.
constexpr std::array<std::pair<std::u16string_view, quint32>, 20> sessionKeys { {
    { u"poweroff", 0x1008ff2a },
    { u"power off", 0x1008ff2a },
    { u"power", 0x1008ff2a },
    { u"powerdown", 0x1008ff21 },
    { u"power down", 0x1008ff21 },
    { u"sleep", 0x1008ff2f },
    { u"suspend", 0x1008ffa7 },
    { u"hibernate", 0x1008ffa8 },
    { u"standby", 0x1008ff10 },
    { u"logoff", 0x1008ff61 },
    { u"log off", 0x1008ff61 },
    { u"logout", 0x1008ff61 },
    { u"log out", 0x1008ff61 },
    { u"terminate_server", 0xfed5 },
    { u"terminate server", 0xfed5 },
    { u"terminate", 0xfed5 },
    { u"switch_vt", 0x1008fe01 },
    { u"switch vt", 0x1008fe01 },
    { u"switch_vt_", 0x1008fe01 },
    { u"vt", 0x1008fe01 },
} };

QStringView view(std::u16string_view text)
{
    return QStringView(text.data(), qsizetype(text.size()));
}

// A key of the desktop by its name, already in lower case: "XF86PowerOff", "power off",
// "Terminate_Server", "XF86Switch_VT_3", "switch vt 3".
std::optional<quint32> sessionCode(QStringView name)
{
    if (name.startsWith(u"xf86"))
        name = name.sliced(4);
    if (name.startsWith(u'_'))
        name = name.sliced(1);
    // A terminal's number follows the name of switching, with or without a separator.
    qsizetype digits = 0;
    while (digits < name.size() && name[name.size() - 1 - digits].isDigit())
        ++digits;
    const QStringView number = name.last(digits);
    const QString word = trimmedSpaces(name.chopped(digits));
    for (const auto& [known, keysym] : sessionKeys) {
        if (word != view(known))
            continue;
        if (keysym != 0x1008fe01)
            return digits == 0 ? std::optional<quint32>(keysym) : std::nullopt;
        bool read = false;
        const int terminal = number.toInt(&read);
        if (!read || terminal < 1 || terminal > 12)
            return std::nullopt;
        return keysym + quint32(terminal - 1);
    }
    return std::nullopt;
}

// One key name, already in lower case.
std::optional<quint32> code(QStringView name)
{
    if (name.size() == 1) {
        if (characterKeys.find(name.front().unicode()) != std::u16string_view::npos)
            return name.front().unicode();
    }
    for (const auto& [word, keysym] : namedKeys) {
        if (name == view(word))
            return keysym;
    }
    return sessionCode(name);
}

std::optional<Modifier> modifier(QStringView word)
{
    for (const auto& [name, which] : modifierWords) {
        if (word == view(name))
            return which;
    }
    return std::nullopt;
}

// The key a text names, the keys of the desktop included.
std::optional<KeyStroke> read(QStringView text)
{
    QStringList pieces;
    for (const QStringView piece : text.split(u'+', Qt::SkipEmptyParts))
        pieces.append(trimmedSpaces(piece).toLower());

    const std::optional<quint32> key
        = pieces.isEmpty() || pieces.last().isEmpty() ? std::nullopt : code(pieces.last());
    if (key) {
        KeyStroke combo;
        combo.keysym = *key;
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
            const std::optional<Modifier> held = modifier(pieces[i]);
            if (!held)
                return std::nullopt;
            combo.modifiers.control |= *held == Modifier::control;
            combo.modifiers.alt |= *held == Modifier::alt;
            combo.modifiers.shift |= *held == Modifier::shift;
        }
        return combo;
    }
    // The plus key has no name of its own, and "+" separates the pieces.
    if (trimmedSpaces(text) == u"+")
        return KeyStroke { Keysym::plus, {} };
    return std::nullopt;
}

} // namespace

std::optional<KeyStroke> parse(QStringView text)
{
    std::optional<KeyStroke> stroke = read(text);
    if (stroke && sessionKey(*stroke) != SessionKey::none)
        return std::nullopt;
    return stroke;
}

SessionKey session(QStringView text)
{
    const std::optional<KeyStroke> stroke = read(text);
    return stroke ? sessionKey(*stroke) : SessionKey::none;
}

std::optional<Said> notUsed(QStringView text)
{
    const SessionKey which = session(text);
    if (which == SessionKey::none)
        return std::nullopt;
    const L10n::Values values { { QStringLiteral("keys"), text.toString() } };
    if (which == SessionKey::stopKey)
        return Said::make([values] {
            return L10n::text(
                QStringLiteral("{keys} is not used: it is the stop key, Ctrl+Alt+Backspace."), values);
        });
    return Said::make([values] {
        return L10n::text(
            QStringLiteral("{keys} is not used: that key belongs to the desktop, not to a program."), values);
    });
}

} // namespace tovanel::Keys

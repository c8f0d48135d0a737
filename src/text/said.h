#pragma once

#include <QString>

#include <cstddef>
#include <functional>

namespace tovanel {

// One message kept in two forms: as the user reads it and in English, so that a log line can be
// shown in the interface language and handed to a model in English.
struct Said {
    QString shown;
    QString english;

    // Runs `make` twice: outside English mode (even when the caller is in it) for `shown`, then
    // inside it for `english`.
    static Said make(const std::function<QString()>& make);

    // The English form while English mode is on, else the shown form; a message that embeds a
    // Said thereby embeds the form that matches its own.
    QString description() const;

    bool operator==(const Said&) const = default;
};

size_t qHash(const Said& said, size_t seed = 0) noexcept;

} // namespace tovanel

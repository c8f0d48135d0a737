#pragma once

#include "base/json.h"
#include "compute/provider_api.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tovanel {

// How hard a model is asked to think: five graded levels, and off/on for models whose thinking
// can only be switched. Stored as its word.
class Thinking {
public:
    enum class Case : quint8 { none, low, medium, high, max, off, on };
    using enum Case;

    static constexpr std::array<Case, 7> all = { none, low, medium, high, max, off, on };

    constexpr Thinking() = default;
    constexpr Thinking(Case c)
        : case_(c)
    {
    }
    constexpr operator Case() const { return case_; }

    QString word() const;
    static std::optional<Thinking> fromWord(QStringView word);

    // The level's name in the interface language.
    QString title() const;

    // The levels a model offers, in the order menus show them.
    static QList<Thinking> offered(ProviderAPI api, bool onOff);

    // The level to use in place of this one with a model that offers `offered`.
    Thinking fitted(const QList<Thinking>& offered) const;

    // How long the refining model may take to rewrite text at this level, such as making rules or
    // regrouping messages: 120 s where it thinks little, up to 600 s where it thinks most.
    double refiningSeconds() const;
    // How long a conversation turn that a person waits for may take at this level (an exploring
    // or training turn): 120 s where it thinks little, up to 1920 s where it thinks most.
    double conversationSeconds() const;

private:
    Case case_ = none;
};

template <> struct JsonEnum<Thinking> {
    static constexpr std::array cases {
        std::pair { Thinking::none, std::string_view { "none" } },
        std::pair { Thinking::low, std::string_view { "low" } },
        std::pair { Thinking::medium, std::string_view { "medium" } },
        std::pair { Thinking::high, std::string_view { "high" } },
        std::pair { Thinking::max, std::string_view { "max" } },
        std::pair { Thinking::off, std::string_view { "off" } },
        std::pair { Thinking::on, std::string_view { "on" } },
    };
};

} // namespace tovanel

#pragma once

#include "base/json.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tovanel {

// The interface a model server speaks. Stored as its word.
class ProviderAPI {
public:
    enum class Case : quint8 { openai, anthropic };
    using enum Case;

    static constexpr std::array<Case, 2> all = { openai, anthropic };

    constexpr ProviderAPI() = default;
    constexpr ProviderAPI(Case c)
        : case_(c)
    {
    }
    constexpr operator Case() const { return case_; }

    QString word() const;
    static std::optional<ProviderAPI> fromWord(QStringView word);

    // The interface a typed address most likely speaks; never fails.
    static ProviderAPI guess(const QString& address);

private:
    Case case_ = openai;
};

template <> struct JsonEnum<ProviderAPI> {
    static constexpr std::array cases {
        std::pair { ProviderAPI::openai, std::string_view { "openai" } },
        std::pair { ProviderAPI::anthropic, std::string_view { "anthropic" } },
    };
};

} // namespace tovanel

#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tovanel {

// One turn of a question put to a model: the system's instructions, a user turn with its
// pictures, or one of the model's earlier answers.
struct ChatTurn {
    // Who speaks; its word is what goes on the wire as the role.
    class Role {
    public:
        enum class Case : quint8 { system, user, assistant };
        using enum Case;

        static constexpr std::array<Case, 3> all = { system, user, assistant };

        constexpr Role() = default;
        constexpr Role(Case c)
            : case_(c)
        {
        }
        constexpr operator Case() const { return case_; }

        QString word() const;
        static std::optional<Role> fromWord(QStringView word);

    private:
        Case case_ = user;
    };

    Role role;
    // May be empty.
    QString text;
    // Whole PNG files, in order; the client may shrink them before sending.
    QList<QByteArray> images;

    bool operator==(const ChatTurn&) const = default;
};

template <> struct JsonEnum<ChatTurn::Role> {
    static constexpr std::array cases {
        std::pair { ChatTurn::Role::system, std::string_view { "system" } },
        std::pair { ChatTurn::Role::user, std::string_view { "user" } },
        std::pair { ChatTurn::Role::assistant, std::string_view { "assistant" } },
    };
};

inline size_t qHash(ChatTurn::Role role, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<quint8>(ChatTurn::Role::Case(role)), seed);
}

} // namespace tovanel

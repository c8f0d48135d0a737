#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace tovanel {

// Whether assigning a field first asks if the value is news.
enum class Comparing {
    // An assigned value equal to the current one is stored without telling anyone.
    byValue,
    // Every assignment tells the observers: for values whose equality says nothing useful, such as
    // an object being worked on, or a value with no equality at all.
    never,
};

// One observed field of an observable QObject: the value and the one change signal of that field.
// Views redraw on every signal, so a field only signals when there may be something new to draw:
// - set() with an equal value (Comparing::byValue) is silent;
// - set() of a Comparing::never field always signals;
// - change() edits the value in place and signals exactly once, whether or not the edit changed
//   anything: comparing before and after would cost a full copy of large values such as the
//   project list on every edit;
// - changeTelling() signals only when its edit says something changed.
// Observers are told synchronously, after the value holds its new state.
template <typename T, Comparing comparing = Comparing::byValue> class Observable {
    static_assert(
        comparing == Comparing::never || requires(const T& a, const T& b) { bool(a == b); },
        "a field compared by value needs a type with equality");

public:
    template <typename Owner>
    Observable(Owner* owner, void (Owner::*changed)(), T initial = T {})
        : value_(std::move(initial))
        , notify_([owner, changed] { (owner->*changed)(); })
    {
    }
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }

    // Whether the observers were told.
    bool set(T value)
    {
        if constexpr (comparing == Comparing::byValue) {
            if (value == value_)
                return false;
        }
        value_ = std::move(value);
        notify_();
        return true;
    }

    // Runs edit on the value itself, then signals once; gives back what edit returns.
    template <typename Edit> decltype(auto) change(Edit&& edit)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Edit, T&>>) {
            std::invoke(std::forward<Edit>(edit), value_);
            notify_();
        } else {
            auto result = std::invoke(std::forward<Edit>(edit), value_);
            notify_();
            return result;
        }
    }

    // Runs edit on the value itself; edit tells whether there is something new to draw, and only
    // then are the observers told. For callers that can tell that cheaply.
    template <typename Edit> bool changeTelling(Edit&& edit)
    {
        const bool news = std::invoke(std::forward<Edit>(edit), value_);
        if (news)
            notify_();
        return news;
    }

private:
    T value_;
    std::function<void()> notify_;
};

} // namespace tovanel

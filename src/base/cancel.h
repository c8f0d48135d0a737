#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace tovanel {

// A shared flag that asks a task to stop. Copies share the same state; a task checks it after every
// wait, and the waits of src/base/ (sleepFor, race) end at once when it is set. Main thread only.
class CancelToken {
public:
    using CallbackId = quint64;

    CancelToken();

    void cancel() const;
    bool isCancelled() const;

    // fn runs once, when the token is cancelled; if it is already, it runs now. Returns 0 then.
    CallbackId onCancel(std::function<void()> fn) const;
    void removeCallback(CallbackId id) const;

    // A token cancelled with this one, or on its own without touching this one.
    CancelToken child() const;

    bool operator==(const CancelToken& other) const { return d_ == other.d_; }

private:
    struct State;
    std::shared_ptr<State> d_;
};

} // namespace tovanel

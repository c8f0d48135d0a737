#include "base/cancel.h"

#include <vector>

namespace tovanel {

struct CancelToken::State {
    bool cancelled = false;
    CallbackId lastId = 0;
    std::vector<std::pair<CallbackId, std::function<void()>>> callbacks;
};

CancelToken::CancelToken()
    : d_(std::make_shared<State>())
{
}

void CancelToken::cancel() const
{
    if (d_->cancelled)
        return;
    d_->cancelled = true;
    // A callback may resume a task that adds or removes callbacks, so run from a taken copy.
    auto callbacks = std::move(d_->callbacks);
    d_->callbacks.clear();
    for (auto& [id, fn] : callbacks)
        fn();
}

bool CancelToken::isCancelled() const
{
    return d_->cancelled;
}

CancelToken::CallbackId CancelToken::onCancel(std::function<void()> fn) const
{
    if (d_->cancelled) {
        fn();
        return 0;
    }
    const CallbackId id = ++d_->lastId;
    d_->callbacks.emplace_back(id, std::move(fn));
    return id;
}

void CancelToken::removeCallback(CallbackId id) const
{
    std::erase_if(d_->callbacks, [id](const auto& entry) { return entry.first == id; });
}

CancelToken CancelToken::child() const
{
    CancelToken child;
    // The parent holds the child weakly: a finished child must not be kept alive by a long-lived parent.
    std::weak_ptr<State> weak = child.d_;
    const CallbackId id = onCancel([weak] {
        if (auto state = weak.lock()) {
            CancelToken revived;
            revived.d_ = state;
            revived.cancel();
        }
    });
    if (id != 0) {
        // Unhook from the parent once the child ends on its own, so a parent that makes many
        // children does not collect dead callbacks.
        std::weak_ptr<State> parent = d_;
        child.onCancel([parent, id] {
            if (auto state = parent.lock())
                std::erase_if(state->callbacks, [id](const auto& entry) { return entry.first == id; });
        });
    }
    return child;
}

} // namespace tovanel

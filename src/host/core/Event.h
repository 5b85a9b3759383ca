#pragma once
// A multicast event: listeners are called in the order they were added.
// Listeners added or removed while the event runs take effect from the next call.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace host {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    using Id = std::uint64_t;

    Id AddListener(Listener l) {
        listeners_.emplace_back(next_, std::move(l));
        return next_++;
    }
    void RemoveListener(Id id) {
        std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    std::size_t ListenerCount() const { return listeners_.size(); }

    void Invoke(Args... args) const {
        auto snapshot = listeners_;
        for (auto& [id, l] : snapshot) l(args...);
    }

private:
    std::vector<std::pair<Id, Listener>> listeners_;
    Id next_ = 1;
};

} // namespace host

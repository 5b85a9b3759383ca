#pragma once
// Weak handles to scene objects and components. A handle reads empty once its
// object is destroyed, so code that keeps an object across frames never holds
// a dangling pointer.
#include <memory>

namespace host {

struct LifeToken {
    void* object = nullptr;
};

// Base of everything a handle can point at.
class Tracked {
public:
    Tracked() : token_(std::make_shared<LifeToken>(LifeToken{this})) {}
    // A copy is a new object with a life of its own.
    Tracked(const Tracked&) : token_(std::make_shared<LifeToken>(LifeToken{this})) {}
    Tracked& operator=(const Tracked&) { return *this; }
    virtual ~Tracked() { token_->object = nullptr; }

    const std::shared_ptr<LifeToken>& Token() const { return token_; }

private:
    std::shared_ptr<LifeToken> token_;
};

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* object) {
        if (object) {
            token_ = static_cast<const Tracked*>(object)->Token();
            ptr_ = object;
        }
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Handle(const Handle<U>& other) : Handle(other.Get()) {}

    T* Get() const { return token_ && token_->object ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Handle& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    void Reset() { token_.reset(); ptr_ = nullptr; }

private:
    std::shared_ptr<LifeToken> token_;
    T* ptr_ = nullptr;
};

} // namespace host

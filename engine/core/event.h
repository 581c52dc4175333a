#pragma once
// Listeners and the two kinds of event that behaviours talk through.
// A listener is a receiver plus one of its member functions; two listeners are
// equal when both match. A listener whose receiver has been destroyed is
// skipped. Every raise calls a snapshot of the list as it stood when the
// raise began, synchronously and in subscription order.

#include <array>
#include <cstring>
#include <functional>
#include <typeindex>
#include <vector>

#include "engine/core/object.h"

namespace engine {

template <typename... Args>
class Listener {
public:
    Listener() = default;

    template <typename T>
    static Listener Bind(T* receiver, void (T::*method)(Args...)) {
        static_assert(sizeof(method) <= sizeof(MethodBytes), "member function pointer too large");
        Listener l;
        l.receiver_ = receiver;
        l.alive_ = Ref<Object>(receiver);
        l.type_ = std::type_index(typeid(T));
        std::memcpy(l.method_.data(), &method, sizeof(method));
        l.call_ = [receiver, method](Args... args) { (receiver->*method)(args...); };
        return l;
    }

    explicit operator bool() const { return static_cast<bool>(call_); }
    bool ReceiverAlive() const { return alive_.Alive(); }
    void operator()(Args... args) const {
        if (call_ && alive_.Alive()) call_(args...);
    }
    bool operator==(const Listener& o) const {
        return receiver_ == o.receiver_ && type_ == o.type_ && method_ == o.method_ && receiver_ != nullptr;
    }

private:
    using MethodBytes = std::array<unsigned char, 2 * sizeof(void*)>;
    const void* receiver_ = nullptr;
    Ref<Object> alive_;
    std::type_index type_ = std::type_index(typeid(void));
    MethodBytes method_{};
    std::function<void(Args...)> call_;
};

// An event object: an ordered list of listeners; removal takes every equal entry.
template <typename... Args>
class Event {
public:
    void AddListener(const Listener<Args...>& l) { listeners_.push_back(l); }
    void RemoveListener(const Listener<Args...>& l) { std::erase(listeners_, l); }
    void RemoveAllListeners() { listeners_.clear(); }
    void Invoke(Args... args) const {
        const auto snapshot = listeners_;
        for (const auto& l : snapshot) l(args...);
    }
    size_t size() const { return listeners_.size(); }

private:
    std::vector<Listener<Args...>> listeners_;
};

// A class-level event shared by all instances of a class, alive for the whole
// run. Subscribe in OnEnable, unsubscribe in OnDisable; unsubscription removes
// the last equal entry, as multicast delegates do.
template <typename... Args>
class StaticEvent {
public:
    void Subscribe(const Listener<Args...>& l) { listeners_.push_back(l); }
    void Unsubscribe(const Listener<Args...>& l) {
        for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it)
            if (*it == l) {
                listeners_.erase(std::next(it).base());
                return;
            }
    }
    void Raise(Args... args) const {
        const auto snapshot = listeners_;
        for (const auto& l : snapshot) l(args...);
    }
    size_t size() const { return listeners_.size(); }
    void Clear() { listeners_.clear(); }

private:
    std::vector<Listener<Args...>> listeners_;
};

}  // namespace engine

#pragma once
// Waiting routines: C++20 coroutines that a behaviour starts and the engine
// resumes after a wait of seconds, at the next frame, at the end of the frame,
// once a condition holds, or once another routine has finished. A routine
// belongs to its behaviour and ends with it.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class Behaviour;

struct RoutineWait {
    enum class Kind { Frame, Seconds, EndOfFrame, Condition, Routine };
    Kind kind = Kind::Frame;
    double seconds = 0;                // Seconds: length of the wait
    std::function<bool()> condition;   // Condition: resume once it holds
    std::shared_ptr<const bool> done;  // Routine: the awaited routine's end flag
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        bool waitChanged = false;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    Routine& operator=(Routine&& o) noexcept;
    ~Routine();

    Handle Release() {
        Handle h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    Handle handle_ = nullptr;
};

namespace detail {
// A wait that holds nothing but its kind and length, so it is safe to await as a temporary.
struct PlainWait {
    RoutineWait::Kind kind = RoutineWait::Kind::Frame;
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        h.promise().wait = RoutineWait{kind, seconds, {}, {}};
        h.promise().waitChanged = true;
    }
    void await_resume() const noexcept {}
};
// A wait that holds state (a condition and what it captures). Await it as a
// named local, never as a temporary: g++ 12 destroys a temporary awaited in
// place a second time when the routine is destroyed while it waits. Awaiting
// a temporary does not compile (the && overload is deleted).
//   auto ready = WaitUntil([state] { return state.ended(); });
//   co_await ready;
struct WaitAwaiter {
    RoutineWait wait;
    // What co_await uses: only a pointer to the named wait, so nothing of its own to destroy.
    struct Named {
        WaitAwaiter* self;
        bool await_ready() const noexcept { return false; }
        void await_suspend(Routine::Handle h) {
            h.promise().wait = std::move(self->wait);
            h.promise().waitChanged = true;
        }
        void await_resume() const noexcept {}
    };
    Named operator co_await() & { return {this}; }
    Named operator co_await() && = delete;
};
// Waits for another routine through its handle, which must outlive the co_await
// expression (a named RoutineHandle); the awaiter itself holds only a pointer.
struct RoutineAwaiter {
    const std::shared_ptr<bool>* done = nullptr;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        h.promise().wait = RoutineWait{RoutineWait::Kind::Routine, 0, {}, *done};
        h.promise().waitChanged = true;
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

// co_await WaitForSeconds(0.5f): resume once that much game time has passed.
inline detail::PlainWait WaitForSeconds(double seconds) { return {RoutineWait::Kind::Seconds, seconds}; }
// co_await NextFrame(): resume in the next frame's update phase.
inline detail::PlainWait NextFrame() { return {RoutineWait::Kind::Frame, 0}; }
// co_await EndOfFrame(): resume after this frame has been drawn.
inline detail::PlainWait EndOfFrame() { return {RoutineWait::Kind::EndOfFrame, 0}; }
// auto w = WaitUntil(pred); co_await w;: resume in the first update phase in which pred() holds.
inline detail::WaitAwaiter WaitUntil(std::function<bool()> condition) {
    return {{RoutineWait::Kind::Condition, 0, std::move(condition), {}}};
}

// What StartCoroutine returns: tells whether the routine has ended, and can be
// awaited by another routine.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<bool> done) : done_(std::move(done)) {}
    bool Done() const { return !done_ || *done_; }
    const std::shared_ptr<bool>& flag() const { return done_; }
    detail::RoutineAwaiter operator co_await() const { return {&done_}; }

private:
    std::shared_ptr<bool> done_;
};

// Runs the routines of every behaviour of a scene.
class RoutineScheduler {
public:
    ~RoutineScheduler() { Clear(); }
    // Runs the routine up to its first wait; keeps it if it has not ended.
    RoutineHandle Start(Behaviour& owner, Routine routine, double now, int64_t frame);
    // Resumes routines waiting for a frame, for seconds or for a condition.
    void ResumeUpdate(double now, int64_t frame);
    // Resumes routines waiting for the end of the frame.
    void ResumeEndOfFrame(double now, int64_t frame);
    void StopAll(const Behaviour& owner);
    // Stops the one routine behind `handle` (nothing when it has ended).
    void Stop(const RoutineHandle& handle);
    void Clear();
    size_t Count() const { return entries_.size(); }

private:
    struct Entry {
        Routine::Handle handle;
        Ref<Behaviour> owner;
        std::shared_ptr<bool> done;
        double resumeAt = 0;
        int64_t suspendedFrame = 0;
        bool stopped = false;
    };
    // Resumes entry i up to its next wait, its end or its error.
    void RunAt(size_t i, double now, int64_t frame);
    // Destroys stopped routines, unless one is running right now.
    void Sweep();
    template <typename Pred>
    void ResumeWhere(double now, int64_t frame, Pred ready);

    std::vector<Entry> entries_;
    int running_ = 0;
};

}  // namespace engine

/*
 * Drives coroutines from their first step to the destruction of their frames. Start takes over a
 * frame and runs it to its first wait; the two Resume methods then pick entries through
 * ResumeWhere and continue them in RunAt. Stopping only marks an entry, and Sweep destroys it once
 * no routine is running, because a routine may start or stop others, or itself. The end flag is
 * shared with RoutineHandle, so a handle stays readable after its entry is gone.
 */
#include "engine/core/routine.h"

#include <stdexcept>

#include "engine/core/component.h"
#include "engine/core/log.h"

namespace engine {

Routine& Routine::operator=(Routine&& o) noexcept {
    // Without this test a self-move would destroy the very frame it is meant to keep.
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = o.handle_;
        o.handle_ = nullptr;
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

RoutineHandle RoutineScheduler::Start(Behaviour& owner, Routine routine, double now, int64_t frame) {
    // Release empties the Routine, so its destructor leaves the frame alone; from here Sweep
    // destroys it.
    Entry e{routine.Release(), Ref<Behaviour>(&owner), std::make_shared<bool>(false), 0, frame, false};
    RoutineHandle result(e.done);
    if (!e.handle) {
        *e.done = true;
        return result;
    }
    entries_.push_back(std::move(e));
    RunAt(entries_.size() - 1, now, frame);
    Sweep();
    return result;
}

void RoutineScheduler::RunAt(size_t i, double now, int64_t frame) {
    Routine::Handle h = entries_[i].handle;
    std::shared_ptr<bool> done = entries_[i].done;
    // While this is above zero Sweep erases nothing, so index i still names the same entry after
    // the resume, even if the vector has grown.
    ++running_;
    h.resume();
    --running_;
    // The routine may have started others, so entries_ may have moved.
    Entry& e = entries_[i];
    auto& p = h.promise();
    if (p.error) {
        try {
            std::rethrow_exception(p.error);
        } catch (const std::exception& ex) {
            Log::Error(std::string("a routine stopped with an error: ") + ex.what());
        } catch (...) {
            Log::Error("a routine stopped with an unknown error");
        }
        e.stopped = true;
    }
    // The final suspend keeps a finished frame alive, so its promise and done() can still be read
    // until Sweep.
    if (h.done()) e.stopped = true;
    if (e.stopped) {
        *done = true;
        return;
    }
    if (p.waitChanged) {
        p.waitChanged = false;
        e.suspendedFrame = frame;
        // A wait of 0.5 begun at time 2.0 ends in the first update at 2.5 or later.
        e.resumeAt = now + p.wait.seconds;
    }
}

void RoutineScheduler::Sweep() {
    if (running_ > 0) return;  // a routine is on the stack; its frame must stay
    for (Entry& e : entries_) {
        if (!e.stopped) continue;
        e.handle.destroy();
        *e.done = true;
    }
    std::erase_if(entries_, [](const Entry& e) { return e.stopped; });
}

template <typename Pred>
void RoutineScheduler::ResumeWhere(double now, int64_t frame, Pred ready) {
    // Routines started while resuming wait for the next pass: take the count first.
    const size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i) {
        Entry& e = entries_[i];
        if (e.stopped) continue;
        Behaviour* owner = e.owner.Get();
        // A disabled or inactive owner ends its routines for good; they do not pause. Sweep raises
        // their end flags.
        if (!owner || !owner->isActiveAndEnabled()) {
            e.stopped = true;
            continue;
        }
        if (ready(e)) RunAt(i, now, frame);
    }
    Sweep();
}

void RoutineScheduler::ResumeUpdate(double now, int64_t frame) {
    ResumeWhere(now, frame, [&](const Entry& e) {
        const RoutineWait& w = e.handle.promise().wait;
        switch (w.kind) {
        case RoutineWait::Kind::Frame:
            return frame > e.suspendedFrame;
        case RoutineWait::Kind::Seconds:
            return now >= e.resumeAt;
        case RoutineWait::Kind::Condition:
            // The condition is not called in the frame that began the wait; an empty one counts as
            // met.
            return frame > e.suspendedFrame && (!w.condition || w.condition());
        case RoutineWait::Kind::Routine:
            // The flag is raised as soon as the awaited routine ends, so a waiter later in the
            // list can resume in the same pass.
            return !w.done || *w.done;
        case RoutineWait::Kind::EndOfFrame:
            return false;
        }
        return false;
    });
}

void RoutineScheduler::ResumeEndOfFrame(double now, int64_t frame) {
    ResumeWhere(now, frame,
                [&](const Entry& e) { return e.handle.promise().wait.kind == RoutineWait::Kind::EndOfFrame; });
}

void RoutineScheduler::StopAll(const Behaviour& owner) {
    // The flag is raised here because Sweep does nothing when a running routine makes this call.
    // Owners are matched through the handle table, so the behaviour must still hold its slot.
    for (Entry& e : entries_)
        if (!e.stopped && e.owner.Get() == &owner) e.stopped = true, *e.done = true;
    Sweep();
}

void RoutineScheduler::Stop(const RoutineHandle& handle) {
    // Done() is also true for an empty handle, so the loop compares real flags only; the shared
    // flag's address identifies the entry.
    if (handle.Done()) return;
    for (Entry& e : entries_)
        if (!e.stopped && e.done == handle.flag()) e.stopped = true, *e.done = true;
    Sweep();
}

void RoutineScheduler::Clear() {
    for (Entry& e : entries_) e.stopped = true;
    Sweep();
}

}  // namespace engine

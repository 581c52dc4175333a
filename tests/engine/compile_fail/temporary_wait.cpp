// Must not compile: a wait that holds state is awaited as a temporary (see
// WaitAwaiter in engine/core/routine.h). CTest routine_temporary_wait_is_refused
// expects the compiler to name the deleted overload.
#include "engine/core/routine.h"

engine::Routine WaitsOnATemporary(bool& flag) {
    co_await engine::WaitUntil([&flag] { return flag; });
}

#pragma once
// PARTICLES_CHECK(condition, message): an invariant of the particle solver (ids in range and
// alive, working arrays of equal length after each phase of the step, finite positions after a
// step). On in Debug builds and wherever TETHER_CHECKS is defined (the sanitizer build defines
// it), where a broken invariant prints the file, the line, the condition and the message and
// aborts; off in Release, where neither the condition nor the message is evaluated. Plain C++ on
// the standard library, so the engine may use it too.

#include <cstdio>
#include <cstdlib>
#include <string>

#if !defined(NDEBUG) || defined(TETHER_CHECKS)
#define PARTICLES_CHECKS 1
#else
#define PARTICLES_CHECKS 0
#endif

namespace particles::detail {

[[noreturn]] inline void CheckFailed(const char* file, int line, const char* condition, const std::string& message) {
    std::fprintf(stderr, "%s:%d: check failed: %s: %s\n", file, line, condition, message.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace particles::detail

#if PARTICLES_CHECKS
#define PARTICLES_CHECK(condition, message) \
    do { \
        if (!(condition)) ::particles::detail::CheckFailed(__FILE__, __LINE__, #condition, std::string(message)); \
    } while (0)
#else
#define PARTICLES_CHECK(condition, message) \
    do { \
    } while (0)
#endif

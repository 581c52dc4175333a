#pragma once
// The two enumerations of the rope pullers.

#include <cstdint>

enum class PULLER_STATE : int32_t {
    CAN_MAKE_ROPE = 0,
    CAN_RETRACT = 1,
    IS_RETRACTING = 2,
    FALL = 3,
    PULLED_TO_MAX = 4,
    STOP = 5,
    NOGROUND = 6,
};

enum class ROPE_PULLER_COLOR : int32_t { RED = 0, GREEN = 1, BLUE = 2 };

const char* PullerStateName(PULLER_STATE state);

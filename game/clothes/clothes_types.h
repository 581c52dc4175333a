#pragma once
// The names of the points by which a piece of clothing can be hung, in both ways of hanging:
// values 0 to 3 are the corners of the peg-based clothing, 4 to 11 the lettered groups of the
// hang positioner's poses, and NO_PAIR marks a pose that hangs by one point only.

#include <cstdint>
#include <string>

enum class CLOTHING_ATTACH_CORNER : int32_t {
    TOP_RIGHT = 0,
    TOP_LEFT = 1,
    BOTTOM_RIGHT = 2,
    BOTTOM_LEFT = 3,
    A1 = 4,
    A2 = 5,
    B1 = 6,
    B2 = 7,
    C1 = 8,
    C2 = 9,
    D1 = 10,
    D2 = 11,
    NO_PAIR = 12,
};

// The blueprint group name of a lettered corner (A1 ... D2), empty for any other value.
inline std::string LetteredGroupName(CLOTHING_ATTACH_CORNER c) {
    static const char* names[] = {"A1", "A2", "B1", "B2", "C1", "C2", "D1", "D2"};
    const int v = static_cast<int>(c);
    return v >= 4 && v <= 11 ? names[v - 4] : "";
}

namespace clothes {
// The game is running (GAME_ACTIVE): input and end-of-level behaviours act only then.
bool GameActive();
// The player's word for a garment, from its positioner's name: "BigTowel" reads "big towel".
std::string GarmentWord(const std::string& positionerName);
}  // namespace clothes

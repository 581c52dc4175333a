/*
 * Maps raw generator draws onto float and integer ranges, with at most one draw per call.
 */
#include "engine/core/random.h"

namespace engine {

float Random::Range(float lo, float hi) {
    if (hi < lo) std::swap(lo, hi);
    // 24 random bits over 2^24 - 1 steps reach both ends exactly.
    const uint32_t bits = gen_() >> 8;
    const float t = static_cast<float>(bits) / static_cast<float>((1u << 24) - 1);
    const float v = lo + (hi - lo) * t;
    return v > hi ? hi : v;
}

int Random::Range(int lo, int hi) {
    // Returns before drawing, so an empty or reversed range leaves the sequence of later numbers
    // unchanged.
    if (hi <= lo) return lo;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
    return static_cast<int>(lo + static_cast<int64_t>(gen_() % span));
}

}  // namespace engine

#pragma once
// The engine's seeded random source: the same seed gives the same numbers on
// every platform (mt19937 with our own range mapping).

#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed) { gen_.seed(static_cast<std::mt19937::result_type>(seed ^ (seed >> 32))); }
    // Uniform float in [lo, hi], both ends included.
    float Range(float lo, float hi);
    // Uniform integer in [lo, hi), as level designers expect of integer ranges.
    int Range(int lo, int hi);
    // Uniform float in [0, 1].
    float Value() { return Range(0.0f, 1.0f); }

private:
    std::mt19937 gen_;
};

}  // namespace engine

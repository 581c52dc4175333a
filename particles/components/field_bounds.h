#pragma once
// The ranges that scene files may give the physical fields of particle components and
// of the game's rope builders. Every shipped level sits well inside them; a value
// outside (a cloth cell a kilometre wide, a soft body of a micrometre, a rope a
// kilometre thick) is refused when the scene loads, with the file, object, component
// and field named.

#include "engine/content/codecs.h"

namespace engine::bounds {

inline constexpr FieldRange kGravity{-100, 100};     // m/s² on each axis; levels use 5 to 9.81 down
inline constexpr FieldRange kDamping{0, 100};        // 1/s
inline constexpr FieldRange kSleepSpeed{0, 10};      // m/s
inline constexpr FieldRange kCollisionMargin{0, 1};  // m
inline constexpr FieldRange kFriction{0, 2};
inline constexpr FieldRange kColliderThickness{0, 1};   // m
inline constexpr FieldRange kRopeResolution{0.1, 100};  // particles a metre
inline constexpr FieldRange kRopeThickness{0.001, 1};   // m; levels use 0.04 to 0.15
inline constexpr FieldRange kThicknessScale{0, 10};     // drawn thickness over the physical one
inline constexpr FieldRange kTearStrain{1, 1000};       // length over rest length at which a rope tears
inline constexpr FieldRange kParticleMass{1e-5, 100};   // kg
inline constexpr FieldRange kParticleRadius{0.001, 1};  // m
inline constexpr FieldRange kClothSpacing{0.005, 1};    // m between neighbouring particles; levels use 0.13 to 0.24
inline constexpr FieldRange kBodyRadius{0.05, 10};      // m; the player's body is 0.7
inline constexpr FieldRange kBodyMass{0.001, 1000};     // kg
inline constexpr FieldRange kGroupRadius{0, 20};        // m
inline constexpr FieldRange kShare{0, 1};               // stiffness, a cursor's place along its rope
inline constexpr FieldRange kCompliance{0, 10};         // m/N; 0 is rigid

}  // namespace engine::bounds

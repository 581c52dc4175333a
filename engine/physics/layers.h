#pragma once
// Physics layers: 32 of them, a layer mask is one bit per layer. Layer 2
// ("Ignore Raycast") is left out of default ray casts.

#include <cstdint>
#include <string>

#include "engine/content/codecs.h"

namespace engine {

inline constexpr int kLayerCount = 32;
inline constexpr int kDefaultLayer = 0;
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr uint32_t kAllLayers = 0xffffffffu;
inline constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);

// A set of layers. Converts to and from its bit mask, so plain integers work too.
struct LayerMask {
    uint32_t value = 0;

    constexpr LayerMask() = default;
    constexpr LayerMask(uint32_t bits) : value(bits) {}
    constexpr operator uint32_t() const { return value; }
    constexpr bool Contains(int layer) const { return layer >= 0 && layer < kLayerCount && (value >> layer) & 1u; }

    // Layer number of a built-in layer name ("Default", "TransparentFX", "Ignore Raycast",
    // "Water", "UI"), or of "Layer N"; -1 when unknown.
    static int NameToLayer(const std::string& name);
    static std::string LayerToName(int layer);
};

// Scene files write a mask as a whole number (its bits) or as a list of layer
// numbers or built-in layer names.
template <>
struct Codec<LayerMask> {
    static std::string Check(const nlohmann::json& v, CheckContext& ctx);
    static void Read(const nlohmann::json& v, ResolveContext& ctx, LayerMask& out);
};

}  // namespace engine

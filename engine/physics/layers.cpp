/*
 * Translates between layer numbers, layer names and the JSON forms of a layer mask. Check reports
 * bad input as text and Read builds the bits; both use LayerOf for list items, so they agree on
 * what a layer is.
 */
#include "engine/physics/layers.h"

#include <array>

namespace engine {

namespace {
// The position is the layer number, so "Water" is 4 and "UI" is 5; reordering changes what saved
// names mean.
const std::array<const char*, 6> kBuiltinNames = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};

// Layer number of one list item, or -1.
int LayerOf(const nlohmann::json& item) {
    // Compared as 64 bits before narrowing, so 4294967296 cannot turn into layer 0.
    if (item.is_number_integer()) {
        const int64_t n = item.get<int64_t>();
        return n >= 0 && n < kLayerCount ? static_cast<int>(n) : -1;
    }
    if (item.is_string()) return LayerMask::NameToLayer(item.get<std::string>());
    return -1;
}
}  // namespace

int LayerMask::NameToLayer(const std::string& name) {
    for (size_t i = 0; i < kBuiltinNames.size(); ++i)
        if (*kBuiltinNames[i] && name == kBuiltinNames[i]) return static_cast<int>(i);
    if (name.rfind("Layer ", 0) == 0) {
        const std::string digits = name.substr(6);
        // At most two digits reach stoi, so it cannot throw: "Layer 31" gives 31, "Layer 32" gives
        // -1.
        if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        const int n = std::stoi(digits);
        return n < kLayerCount ? n : -1;
    }
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer >= 0 && layer < static_cast<int>(kBuiltinNames.size()) && *kBuiltinNames[static_cast<size_t>(layer)])
        return kBuiltinNames[static_cast<size_t>(layer)];
    // Numbers are not range checked here: 40 gives "Layer 40", which NameToLayer rejects.
    return "Layer " + std::to_string(layer);
}

std::string Codec<LayerMask>::Check(const nlohmann::json& v, CheckContext&) {
    if (v.is_number_integer()) {
        // Unsigned values are tested separately because very large ones would turn negative as
        // int64_t.
        const bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= 0xffffffffull
                                                 : v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= 0xffffffffll;
        return fits ? "" : "layer mask " + codec::Shown(v) + " does not fit in 32 bits";
    }
    if (!v.is_array()) return "expected a layer mask (a whole number or a list of layers), found " + codec::TypeName(v);
    for (size_t i = 0; i < v.size(); ++i)
        if (LayerOf(v[i]) < 0)
            return "item " + std::to_string(i) + ": " + codec::Shown(v[i]) +
                   " is not a layer (0 to 31 or a layer name)";
    return "";
}

void Codec<LayerMask>::Read(const nlohmann::json& v, ResolveContext&, LayerMask& out) {
    if (v.is_number_integer()) {
        // A negative number keeps its low 32 bits, so -1 selects all layers.
        out.value = v.is_number_unsigned()
                        ? static_cast<uint32_t>(v.get<uint64_t>())
                        : static_cast<uint32_t>(static_cast<int64_t>(v.get<int64_t>()) & 0xffffffffll);
        return;
    }
    out.value = 0;
    // Duplicates are harmless: [0, "Water", 0] gives 1 | 16 = 17.
    for (const auto& item : v)
        if (const int layer = LayerOf(item); layer >= 0) out.value |= 1u << layer;
}

}  // namespace engine

#pragma once
namespace engine {
class TypeRegistry;
}
namespace VESK_COMMON {
// Registers the frame's component types and enumerations for scene files.
void RegisterFrameTypes(engine::TypeRegistry& registry);
}  // namespace VESK_COMMON

#pragma once
namespace engine {
class TypeRegistry;
}
namespace VESK_COMMON {
// Registers the frame's component types and enumerations for scene files.
void RegisterFrameTypes(engine::TypeRegistry& registry);
// The screens and tutorial hints (called by RegisterFrameTypes).
void RegisterScreenTypes(engine::TypeRegistry& registry);
// Effects and character animation (called by RegisterFrameTypes).
void RegisterPresentationTypes(engine::TypeRegistry& registry);
}  // namespace VESK_COMMON

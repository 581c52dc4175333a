#pragma once
namespace engine {
class TypeRegistry;
}
namespace VESK_CONTROLS {
// Registers the dragging, drawn-path and pad controls.
void RegisterControlsTypes(engine::TypeRegistry& registry);
}  // namespace VESK_CONTROLS

#pragma once
namespace engine {
class TypeRegistry;
}
// Registers the other pullers, the hand-dragged rope and the moving scenery of the rope-puller levels.
void RegisterPullerVariantTypes(engine::TypeRegistry& registry);

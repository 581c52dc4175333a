#pragma once
namespace engine {
class TypeRegistry;
// Registers the engine's own component types (AudioSource ...).
void RegisterEngineTypes(TypeRegistry& registry);
}  // namespace engine

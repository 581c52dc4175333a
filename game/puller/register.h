#pragma once
namespace engine {
class TypeRegistry;
}
// Registers the rope-puller levels' component types and enumerations.
void RegisterPullerTypes(engine::TypeRegistry& registry);

#pragma once
namespace engine {
class TypeRegistry;
// Registers the drawing components (MeshRenderer, Light, LineRenderer,
// DynamicMeshRenderer) and ParticleEffect for scene files.
void RegisterGraphicsTypes(TypeRegistry& registry);
}  // namespace engine

/*
 * Binds the text names used for drawing components and particle effects to C++ enum values, member
 * pointers and methods. Enum names go in first through RegisterEnum, which is not given the
 * registry, and the component types follow through the registry passed in. The strings are
 * independent of the C++ identifiers, so renaming a member leaves its text name alone, while
 * editing a string changes what data has to say.
 */
#include "engine/graphics/graphics_types.h"

#include "engine/content/registry.h"
#include "engine/effects/particle_effect.h"
#include "engine/graphics/light.h"
#include "engine/graphics/mesh_renderer.h"

namespace engine {

// A new public field on one of these components stays unknown to the registry until it gets a line
// here. Ranges are not checked at this point; the Awake methods of the components correct bad
// values.
void RegisterGraphicsTypes(TypeRegistry& registry) {
    // Each value is paired with its name explicitly, so the order of this list does not matter,
    // but a new enum value needs its own entry.
    RegisterEnum<PrimitiveMesh>({{"Cube", PrimitiveMesh::Cube},
                                 {"Sphere", PrimitiveMesh::Sphere},
                                 {"Capsule", PrimitiveMesh::Capsule},
                                 {"Cylinder", PrimitiveMesh::Cylinder},
                                 {"Plane", PrimitiveMesh::Plane},
                                 {"Quad", PrimitiveMesh::Quad}});
    RegisterEnum<render::Surface>({{"Plain", render::Surface::Plain},
                                   {"Grass", render::Surface::Grass},
                                   {"Planks", render::Surface::Planks},
                                   {"Rock", render::Surface::Rock}});
    // Directional is the only value LightType has, so it is the only name.
    RegisterEnum<LightType>({{"Directional", LightType::Directional}});
    RegisterEnum<EmitterShape>({{"Cone", EmitterShape::Cone}, {"Sphere", EmitterShape::Sphere}});
    RegisterEnum<ParticleStopAction>({{"None", ParticleStopAction::None}, {"Destroy", ParticleStopAction::Destroy}});

    registry.Type<MeshRenderer>("MeshRenderer")
        .Field("mesh", &MeshRenderer::mesh)
        .Field("color", &MeshRenderer::color)
        .Field("unlit", &MeshRenderer::unlit)
        .Field("castShadows", &MeshRenderer::castShadows)
        .Field("surface", &MeshRenderer::surface);
    registry.Type<Light>("Light")
        .Field("type", &Light::type)
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("ambientColor", &Light::ambientColor)
        .Field("shadows", &Light::shadows)
        .Field("shadowStrength", &Light::shadowStrength);
    registry.Type<LineRenderer>("LineRenderer")
        .Field("positions", &LineRenderer::positions)
        .Field("useWorldSpace", &LineRenderer::useWorldSpace)
        .Field("width", &LineRenderer::width)
        .Field("color", &LineRenderer::color);
    // The mesh and its source are left out because they come from code at run time; only the
    // material settings and the choice of space are data.
    registry.Type<DynamicMeshRenderer>("DynamicMeshRenderer")
        .Field("color", &DynamicMeshRenderer::color)
        .Field("unlit", &DynamicMeshRenderer::unlit)
        .Field("castShadows", &DynamicMeshRenderer::castShadows)
        .Field("useWorldSpace", &DynamicMeshRenderer::useWorldSpace);
    // Play, Stop and Clear are registered as methods, so they can be reached by name as well as
    // from C++.
    registry.Type<ParticleEffect>("ParticleEffect")
        .Field("duration", &ParticleEffect::duration)
        .Field("loop", &ParticleEffect::loop)
        .Field("playOnAwake", &ParticleEffect::playOnAwake)
        .Field("startLifetime", &ParticleEffect::startLifetime)
        .Field("startSpeed", &ParticleEffect::startSpeed)
        .Field("startSize", &ParticleEffect::startSize)
        .Field("startColor", &ParticleEffect::startColor)
        .Field("endColor", &ParticleEffect::endColor)
        .Field("gravityModifier", &ParticleEffect::gravityModifier)
        .Field("emissionRate", &ParticleEffect::emissionRate)
        .Field("burstCount", &ParticleEffect::burstCount)
        .Field("maxParticles", &ParticleEffect::maxParticles)
        .Field("shape", &ParticleEffect::shape)
        .Field("coneAngle", &ParticleEffect::coneAngle)
        .Field("radius", &ParticleEffect::radius)
        .Field("stopAction", &ParticleEffect::stopAction)
        .Method("Play", &ParticleEffect::Play)
        .Method("Stop", &ParticleEffect::Stop)
        .Method("Clear", &ParticleEffect::Clear);
}

}  // namespace engine

#pragma once
// A soft body drawn as a smooth surface mesh skinned to its particles. On the
// first frame the actor is loaded, a finer round mesh (with two eyes on the
// side that faces `faceDirection`) is made around the blueprint's rest shape
// and every vertex is bound to its nearest particles; each frame a vertex
// follows those particles, each carrying the vertex's rest offset turned by
// the body's overall rotation, so the mesh squashes and stretches with the body.
// The material is the colour of the DynamicMeshRenderer on the same object.
// The drawn surface lies a little outside the particles (`inflate`), so where the body presses
// on a solid the mesh between its particles would show inside it; a vertex inside a collider
// that the body's particles collide with is drawn on that collider's surface instead.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "particles/geometry.h"

namespace engine {

class ParticleActor;

class SkinnedParticleRenderer : public Behaviour {
public:
    Color material{1, 0.78f, 0.2f, 1};
    int subdivisions = 3;          // detail of the surface mesh (0 to 4)
    float inflate = 0;             // added to the rest shape's radius (about a particle radius)
    Vec3 faceDirection{0, 0, -1};  // where the eyes look, in the actor's local space
    Color eyeColor{0.08f, 0.08f, 0.12f, 1};
    bool eyes = true;

    void Awake() override;  // brings a DynamicMeshRenderer with it
    void LateUpdate() override;

    // Changes the body's material (the dead material on game over).
    void SetMaterial(Color color);
    // Mesh vertices bound so far (0 until the actor was first loaded).
    int vertexCount() const { return static_cast<int>(rest_.size()); }
    // The drawn surface's vertices as placed in the last frame, world space (empty before).
    const std::vector<Vec3>& drawnVertices() const { return scratch_.positions; }
    // The deepest a drawn vertex lies inside a solid collider of the body's solver that its
    // particles collide with, in world units (0: none inside), and that collider's index.
    float DeepestDrawnPenetration(int* collider = nullptr) const;
    // The body's rotation found in the last frame (its particles against their rest shape).
    Quat bodyRotation() const { return rotation_; }

private:
    struct Influence {
        int particle;  // actor index
        float weight;
    };
    bool Bind(const ParticleActor& actor);
    // Moves every drawn vertex inside such a collider onto its surface.
    void KeepOutOfColliders(const ParticleActor& actor);

    std::vector<Vec3> rest_;             // vertex rest positions, actor local space
    std::vector<Influence> influences_;  // kInfluences per vertex
    std::vector<Vec3> restParticles_;    // particle rest positions
    Vec3 restCentre_{0};
    std::vector<Vec4> colors_;
    std::vector<uint32_t> indices_;
    std::vector<Vec3> current_;  // particle positions this frame, world space
    Quat rotation_{1, 0, 0, 0};
    particles::MeshBuffers scratch_;
};

}  // namespace engine

#pragma once
// Drawing particle actors: a rope's smoothed path, its camera-facing line and
// its extruded tube, and triangle meshes of cloth and soft bodies. Each hands
// its geometry every frame to the DynamicMeshRenderer on the same object
// (added on demand), so the scene's renderer draws it like any other mesh;
// that renderer's colour is the rope's material colour. A rope that carries
// both a line and a tube shows the tube (they share the one mesh).

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "particles/geometry.h"

namespace engine {

class RopeActor;
class ParticleActor;
class DynamicMeshRenderer;
class GameObject;

// The rope's particles as smooth frames; the line and tube renderers read it.
class RopePathSmoother : public Behaviour {
public:
    float decimation = 0;
    int smoothing = 1;
    float twist = 0;

    // Rebuilds from the rope on the same object (world space); called by the renderers once per frame.
    void Refresh();
    const particles::RopePathSmoother& path() const { return path_; }

private:
    particles::RopePathSmoother path_;
    int64_t refreshedFrame_ = -1;
};

class RopeLineRenderer : public Behaviour {
public:
    Vec2 uvScale{1, 1};
    float thicknessScale = 1;

    void Awake() override;  // brings a RopePathSmoother and a DynamicMeshRenderer with it
    void LateUpdate() override;

private:
    particles::MeshData scratch_;
};

class RopeExtrudedRenderer : public Behaviour {
public:
    particles::RopeSection section = particles::RopeSection::Circle(8);
    float thicknessScale = 1;
    Vec2 uvScale{1, 1};

    void Awake() override;  // brings a RopePathSmoother and a DynamicMeshRenderer with it
    void LateUpdate() override;

private:
    particles::MeshData scratch_;
};

// The material of a rope, cloth or soft body: the DynamicMeshRenderer on its object.
DynamicMeshRenderer& ActorMaterial(GameObject& actorObject);

// Triangle mesh over a cloth or soft body's particles.
class ActorMeshRenderer : public Behaviour {
public:
    void Awake() override;  // brings a DynamicMeshRenderer with it
    void LateUpdate() override;

private:
    particles::MeshData scratch_;
};

}  // namespace engine

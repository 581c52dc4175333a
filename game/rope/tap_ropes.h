#pragma once
// Tap-to-wall ropes: the player taps a wall and a rope shoots from the tapped
// point to the soft body, then shortens by itself and pulls the body towards
// the wall. Controls reads the taps; RopeManager, on the body, keeps the live
// ropes and tears them on a new tap or an obstacle; Rope shortens one rope and
// records its cut by a swipe; HangingRope hangs the body from a wall by a rope
// from the level's start; Collectible is a star the body picks up on its way;
// RopeMove throws a rope's particles downwards.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "engine/physics/layers.h"
#include "game/frame/event_manager.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

namespace engine {
class SkinnedParticleRenderer;
}

class Controls : public engine::Behaviour {
public:
    static inline engine::Ref<Controls> Instance;
    static inline engine::StaticEvent<> OnMadeRope;

    VESK_COMMON::Action onStarted, onCleared, onGameOver;
    engine::LayerMask mask{engine::kDefaultRaycastLayers};
    bool tappedOnwall = false;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void Started();
    void Cleared();
    void GameOver();
};

class RopeManager : public engine::Behaviour {
public:
    static inline engine::Ref<RopeManager> Instance;

    bool isRopeBtwObjects = false;
    std::vector<engine::Ref<engine::RopeActor>> ropes;
    float retractSpeed = 2;
    float retractedLength = 1;
    engine::Color deadMat{0.4f, 0.4f, 0.45f, 1};
    engine::Ref<engine::SkinnedParticleRenderer> meshRenderer;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // Tears every listed rope, then builds a new one from `startPos` on `wall` to the body.
    void CreateRope(engine::Vec3 startPos, engine::GameObject* wall);
    // Tears every listed rope and empties the list; on game over the body first takes `deadMat`.
    void CutAllRopes(bool isGameOver);
    void RopeCut(engine::RopeActor* r);
};

class Rope : public engine::Behaviour {
public:
    float retractSpeed = 2;
    float retractedLength = 1;
    bool retractRope = false;
    // A rope the body hangs from at the level's start keeps its length: only a swipe or a tap ends it.
    bool keepsLength = false;
    engine::Ref<engine::RopeActor> rope;
    engine::Ref<engine::RopeCursor> cursor;
    bool hasBeenCut = false;

    void Start() override;
    void FixedUpdate() override;
    void Update() override;

    void Cut();
    engine::Routine WaitAndAddCutter();

    // How much of a particle's velocity difference from its neighbours a pass takes out, and
    // the passes before each physics step (see FixedUpdate).
    static constexpr float kBendDamping = 0.7f;
    static constexpr int kBendDampingPasses = 4;

private:
    std::vector<engine::Vec3> velocities_;  // the rope's particle velocities, scratch
};

// On a wall: as soon as the body is loaded, a rope from the middle of the wall's underside to the
// body particle nearest it, built as a tapped rope is (pinned, stitched, cut by a swipe, listed
// with the manager, so a tap on a wall or an obstacle tears it too) but keeping its length.
class HangingRope : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> body;
    engine::Ref<engine::RopeActor> rope;  // the rope once built
    bool built = false;

    void Start() override;
    void Update() override;
};

// A star on the body's way (a trigger): the first time the player's body ("MainObject") enters
// it, it bursts with the frame's collect effect and sound (VFXManager.PlayParticle, COLLECT) and
// goes. It decides nothing: it marks the path that wins.
class Collectible : public engine::Behaviour {
public:
    bool collected = false;

    void OnTriggerEnter(engine::Collider& other) override;
};

// How a wall rope lies on screen (the x-y plane the play camera looks at), its particles in
// order from the wall end: the largest sideways distance of a particle from the straight line
// between the rope's ends, and how often the rope's bend changes side along it (its points taken
// `kRopeShapeStride` particles apart, a turn counting when it is sharper than `kRopeShapeTurn`
// radians): 0 for a straight rope or one smooth sag, 1 for an S, more for waves.
struct RopeShape {
    float sideways = 0;  // world units
    int inflections = 0;
    float chord = 0;  // distance between the ends
    float restLength = 0;
};
inline constexpr int kRopeShapeStride = 2;
inline constexpr float kRopeShapeTurn = 0.08f;
RopeShape MeasureRopeShape(const engine::RopeActor& rope);

class RopeMove : public engine::Behaviour {
public:
    float speed = 1;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

private:
    void BlueprintLoaded(engine::ParticleActor* actor);
    void Throw();
};

// Keeps its object at the centre of the particles of the actor on it, so that the engine
// collider beside a soft body (the trigger that goals and obstacles react to) moves with it.
class FollowParticles : public engine::Behaviour {
public:
    void FixedUpdate() override;
    void Update() override;

private:
    void Follow();
};

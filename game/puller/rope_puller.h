#pragma once
// A coloured rope puller: throws its rope onto the object to pull on its
// button (or at once when placed by the player), reels it in, walks back while
// reeling, falls when its rope is cut, drops off non-ground, pulls at full
// power with something behind it, and stops when the level ends. The ground
// probe reports the ground below and what lies behind.

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "game/frame/animation.h"
#include "game/frame/event_manager.h"
#include "game/puller/level_data.h"
#include "game/puller/puller_types.h"

class RopeHolder;

class RopePullerMain : public engine::Behaviour {
public:
    PULLER_STATE pullerState = PULLER_STATE::CAN_MAKE_ROPE;
    ROPE_PULLER_COLOR ropePullerColor = ROPE_PULLER_COLOR::RED;
    VESK_COMMON::Action onStarted, onCleared, onGameOver;
    bool isCreatedByUser = false;
    bool lookTowardsObjectToPull = true;
    bool isMoving = false;
    float moveSpeed = 0;
    bool autoRetract = false;
    float moveBackSpeed = 1;
    engine::Ref<RopeHolder> ropeHolder;
    bool canMoveBack = false;
    float moveBackSpeedAddValue = 1;
    float offsetY = -6;
    engine::Ref<CharacterAnimationController> animationController;
    bool canMove = false;
    engine::Vec3 pullDir{0, 0, 0};

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnMouseDown() override;

    void CreateRope();
    void ClickRopeBtn(ROPE_PULLER_COLOR rColor, InGameUI::Callback callback);
    void UnClickRopeBtn(ROPE_PULLER_COLOR rColor);
    void AddedRope(engine::Vec3 d, engine::GameObject* ropePuller);
    void TouchedGoal();
    void Cut();
    void StopMoving();
    void NoGroundBelowFeet();
    // Struck by something that moves through the field (the train): the rope
    // is cut and the puller falls where it stands; it can do nothing more.
    // Knocked down when a knocking obstacle (the train) meets this puller.
    void Knocked(engine::Collider& other);
    void KnockDown();
    void Started();
    void Cleared();
    void GameOver();

    // Whether this puller's rope is intact and longer than its holder's stop,
    // so that reeling it in still moves something.
    bool CanStillReel() const;
    // Whether the player can still make this puller do something: throw its
    // rope, or reel in a rope that can still shorten.
    bool CanStillAct() const;

private:
    void SetState(PULLER_STATE state);
    void Play(ANIMATION_TYPE clip);
    void LookAtObject();
};

class GroundedRaycaster : public engine::Behaviour {
public:
    engine::Ref<RopePullerMain> pullerMain;

    void Update() override;
};

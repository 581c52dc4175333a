/*
 * Gives the engine's type registry the names of the puller types, with their fields, the methods
 * that can be reached by name and the types they require. The enumerations come first, then the
 * level and interface types, the goals and hazards, the ropes and pullers, the pulled objects, the
 * camera framing and the touch control. Members that the code sets while running, such as bound
 * actions and Instance references, are mostly left out.
 */
#include "game/puller/register.h"

#include "engine/content/registry.h"
#include "game/puller/goals.h"
#include "game/puller/level_data.h"
#include "game/puller/level_framing.h"
#include "game/puller/mock_puller.h"
#include "game/puller/object_to_pull.h"
#include "game/puller/puller_placement.h"
#include "game/puller/rope_generator.h"
#include "game/puller/rope_holder.h"
#include "game/puller/rope_puller.h"
#include "game/puller/soft_lock_guard.h"
#include "game/rope/physics_behaviours.h"
#include "particles/components/field_bounds.h"

// Each name is a string beside a member pointer. Renaming a member breaks the build here, but a
// misspelt or changed string still compiles, so content that uses the old name has to be changed
// along with it.
void RegisterPullerTypes(engine::TypeRegistry& registry) {
    // The strings repeat the enumerators one for one; a state added to PULLER_STATE needs a pair
    // here as well.
    engine::RegisterEnum<PULLER_STATE>({{"CAN_MAKE_ROPE", PULLER_STATE::CAN_MAKE_ROPE},
                                        {"CAN_RETRACT", PULLER_STATE::CAN_RETRACT},
                                        {"IS_RETRACTING", PULLER_STATE::IS_RETRACTING},
                                        {"FALL", PULLER_STATE::FALL},
                                        {"PULLED_TO_MAX", PULLER_STATE::PULLED_TO_MAX},
                                        {"STOP", PULLER_STATE::STOP},
                                        {"NOGROUND", PULLER_STATE::NOGROUND}});
    // The values double as indexes into InGameUI::btnTexts, so renumbering a colour also moves it
    // to another button.
    engine::RegisterEnum<ROPE_PULLER_COLOR>(
        {{"RED", ROPE_PULLER_COLOR::RED}, {"GREEN", ROPE_PULLER_COLOR::GREEN}, {"BLUE", ROPE_PULLER_COLOR::BLUE}});
    engine::RegisterEnum<GATE_STATE>(
        {{"IDLE", GATE_STATE::IDLE}, {"OPENING", GATE_STATE::OPENING}, {"CLOSING", GATE_STATE::CLOSING}});

    // The two tear values carry the kTearStrain bounds, the other fields none. numOfPuller is the
    // live stock and not just a starting value: CreatePuller lowers it with each puller placed,
    // and does nothing when it is 0 or less or when pullerTemplate is empty.
    registry.Type<LevelData>("LevelData")
        .Field("pullerOffsetAfterFall", &LevelData::pullerOffsetAfterFall)
        .FieldWith<engine::Within<engine::bounds::kTearStrain>>("ropeTearValue", &LevelData::ropeTearValue)
        .FieldWith<engine::Within<engine::bounds::kTearStrain>>("ropeTearValueIfMoreThanOneAttached",
                                                                &LevelData::ropeTearValueIfMoreThanOneAttached)
        .Field("numOfPuller", &LevelData::numOfPuller)
        .Field("pullerTemplate", &LevelData::pullerTemplate)
        .Field("isRopeCuttingNeededLevel", &LevelData::isRopeCuttingNeededLevel)
        .Field("normalTensionValue", &LevelData::normalTensionValue)
        .Field("ropeCutWaitTimeOnStretchedToLimit", &LevelData::ropeCutWaitTimeOnStretchedToLimit)
        .Field("tutorialText", &LevelData::tutorialText)
        .Field("scalePullerIconCanvas", &LevelData::scalePullerIconCanvas);
    // btnTexts must be in colour order: entry 0 is red, 1 green and 2 blue. LateUpdate turns the
    // index into a colour, so a swapped list would grey out the wrong button. The two rope button
    // methods take the colour as text, and ColorOf is strict about it: "Green" and "Blue" match,
    // while anything else, even "green", counts as red.
    registry.Type<InGameUI>("InGameUI")
        .Field("btnTexts", &InGameUI::btnTexts)
        .Field("peopleCountText", &InGameUI::peopleCountText)
        .Method("OnClickRopePullerBtn", &InGameUI::OnClickRopePullerBtn)
        .Method("OnUnClickRopePullerBtn", &InGameUI::OnUnClickRopePullerBtn)
        .Method("OnClickRetractRopes", &InGameUI::OnClickRetractRopes)
        .Method("OnClickCutRopes", &InGameUI::OnClickCutRopes)
        .Method("AfterCreateRope", &InGameUI::AfterCreateRope);
    // StartedRopePuller opens the way for CreateRopePuller, which returns without effect until it
    // has been called or while the template is empty.
    registry.Type<RopePullerManager>("RopePullerManager")
        .Field("ropePullerTemplate", &RopePullerManager::ropePullerTemplate)
        .Method("StartedRopePuller", &RopePullerManager::StartedRopePuller);

    registry.Type<GoalTrigger>("GoalTrigger").Field("stayInGoalTime", &GoalTrigger::stayInGoalTime);
    registry.Type<Goal>("Goal").Field("stayInGoalTime", &Goal::stayInGoalTime).Field("closeGate", &Goal::closeGate);
    // The gate can be set going and halted by method name, besides having its state and positions
    // set as fields.
    registry.Type<Gate>("Gate")
        .Field("gateState", &Gate::gateState)
        .Field("speed", &Gate::speed)
        .Field("finalXClosePos", &Gate::finalXClosePos)
        .Field("startXClosePos", &Gate::startXClosePos)
        .Method("StartMoving", &Gate::StartMoving)
        .Method("StopMoving", &Gate::StopMoving);
    registry.Type<Obstacle>("Obstacle")
        .Field("particleFX", &Obstacle::particleFX)
        .Field("lossReason", &Obstacle::lossReason);
    registry.Type<ObstacleCollider>("ObstacleCollider")
        .Field("lossReason", &ObstacleCollider::lossReason)
        .Field("knocksPullers", &ObstacleCollider::knocksPullers);
    registry.Type<CrumblingGround>("CrumblingGround")
        .Field("crackSeconds", &CrumblingGround::crackSeconds)
        .Field("shakeAmplitude", &CrumblingGround::shakeAmplitude)
        .Field("cracks", &CrumblingGround::cracks)
        .Field("pit", &CrumblingGround::pit);
    registry.Type<StayAboveGround>("StayAboveGround")
        .Field("rayLength", &StayAboveGround::rayLength)
        .Field("mask", &StayAboveGround::mask);
    // Known by name alone, with no fields, methods or requirements.
    registry.Type<StopRotate>("StopRotate");

    // Kept in a variable because RopeBuilderFields adds its fields to this same entry before the
    // method and the requirements follow.
    auto ropeGenerator = registry.Type<RopeGenerator>("RopeGenerator");
    RopeBuilderFields(ropeGenerator, false);
    ropeGenerator.Method("Cut", &RopeGenerator::Cut)
        .Requires("ParticleSolver")
        .Requires("LevelData")
        .Requires("ObjectToPullManager")
        .Requires("EventManager");
    registry.Type<RopeHolder>("RopeHolder")
        .Field("retractRope", &RopeHolder::retractRope)
        .Field("isPulling", &RopeHolder::isPulling)
        .Field("ropeRetractSpeedFinal", &RopeHolder::ropeRetractSpeedFinal)
        .Field("ropeRetractSpeedPower", &RopeHolder::ropeRetractSpeedPower)
        .Field("retractedLength", &RopeHolder::retractedLength)
        .Field("ropePullerMain", &RopeHolder::ropePullerMain)
        .Field("currentRetractSpeed", &RopeHolder::currentRetractSpeed)
        .Method("Retract", &RopeHolder::Retract)
        .Method("StopRetract", &RopeHolder::StopRetract)
        .Method("RetractFaster", &RopeHolder::RetractFaster);
    // ropePullerColor ties a puller to its button: InGameUI looks for a puller of that colour that
    // can still act. A level that shows a button without any puller of its colour gets it greyed
    // out and marked OUT in the first LateUpdate that checks it.
    registry.Type<RopePullerMain>("RopePullerMain")
        .Field("pullerState", &RopePullerMain::pullerState)
        .Field("ropePullerColor", &RopePullerMain::ropePullerColor)
        .Field("isCreatedByUser", &RopePullerMain::isCreatedByUser)
        .Field("lookTowardsObjectToPull", &RopePullerMain::lookTowardsObjectToPull)
        .Field("isMoving", &RopePullerMain::isMoving)
        .Field("moveSpeed", &RopePullerMain::moveSpeed)
        .Field("autoRetract", &RopePullerMain::autoRetract)
        .Field("moveBackSpeed", &RopePullerMain::moveBackSpeed)
        .Field("ropeHolder", &RopePullerMain::ropeHolder)
        .Field("canMoveBack", &RopePullerMain::canMoveBack)
        .Field("moveBackSpeedAddValue", &RopePullerMain::moveBackSpeedAddValue)
        .Field("offsetY", &RopePullerMain::offsetY)
        .Method("CreateRope", &RopePullerMain::CreateRope)
        .Requires("ObjectToPullManager")
        .Requires("LevelData")
        .Requires("EventManager");
    registry.Type<GroundedRaycaster>("GroundedRaycaster").Field("pullerMain", &GroundedRaycaster::pullerMain);
    // canMove and currentUpForce are absent because the code fills them: Started sets the first,
    // and Start copies upForceFlying into the second. numOfRopesAttached is a field, so a value
    // above 0 counts as ropes already there and makes the first new rope cut the lift.
    // EventManager is required for the level clear on landing.
    registry.Type<ObjectToPull>("ObjectToPull")
        .Field("directionOfForce", &ObjectToPull::directionOfForce)
        .Field("forceValue", &ObjectToPull::forceValue)
        .Field("upForceFlying", &ObjectToPull::upForceFlying)
        .Field("upForceReduction", &ObjectToPull::upForceReduction)
        .Field("moveSpeed", &ObjectToPull::moveSpeed)
        .Field("numOfRopesAttached", &ObjectToPull::numOfRopesAttached)
        .Field("isFlying", &ObjectToPull::isFlying)
        .Field("mainObjectAttach", &ObjectToPull::mainObjectAttach)
        .Method("StartedPulling", &ObjectToPull::StartedPulling)
        .Requires("EventManager");
    // The starting object; ChangeObjectToPull can replace it during play.
    registry.Type<ObjectToPullManager>("ObjectToPullManager")
        .Field("currentObjectToPull", &ObjectToPullManager::currentObjectToPull);
    // Without a GameStateManager, Update returns at once, so the object would neither follow nor
    // be checked for height; EventManager carries the loss. objectToPull must itself have
    // mainObjectAttach set, or this object stays where it is.
    registry.Type<MainObjectPulled>("MainObjectPulled")
        .Field("ropePullAttachPoint", &MainObjectPulled::ropePullAttachPoint)
        .Field("offsetPos", &MainObjectPulled::offsetPos)
        .Field("rotate", &MainObjectPulled::rotate)
        .Field("rotateAll", &MainObjectPulled::rotateAll)
        .Field("rotatingScript", &MainObjectPulled::rotatingScript)
        .Field("objectToPull", &MainObjectPulled::objectToPull)
        .Field("particleFX", &MainObjectPulled::particleFX)
        .Field("crashedParticleFXs", &MainObjectPulled::crashedParticleFXs)
        .Requires("GameStateManager")
        .Requires("EventManager");
    // escapeHeight sets what the label counts towards and ends no level by itself;
    // MainObjectPulled tests its own fixed height.
    registry.Type<EscapeCountdown>("EscapeCountdown")
        .Field("objectToPull", &EscapeCountdown::objectToPull)
        .Field("escapeHeight", &EscapeCountdown::escapeHeight)
        .Field("label", &EscapeCountdown::label);
    // objectToFollow needs a ParticleActor; without one the object keeps its place.
    registry.Type<MainObject>("MainObject").Field("objectToFollow", &MainObject::objectToFollow);
    // Empty camera and view references are skipped, so a stage may name just some of them. The
    // bands are shares of the full screen height: with the default margin, one above 0.455 reaches
    // the floor in FramedPosition and moves the cameras no further away. With neither targets nor
    // extraPoints, the other values have no effect.
    registry.Type<LevelFraming>("LevelFraming")
        .Field("targets", &LevelFraming::targets)
        .Field("extraPoints", &LevelFraming::extraPoints)
        .Field("targetRadius", &LevelFraming::targetRadius)
        .Field("targetHeight", &LevelFraming::targetHeight)
        .Field("pitch", &LevelFraming::pitch)
        .Field("yaw", &LevelFraming::yaw)
        .Field("margin", &LevelFraming::margin)
        .Field("topBand", &LevelFraming::topBand)
        .Field("bottomBand", &LevelFraming::bottomBand)
        .Field("startCam", &LevelFraming::startCam)
        .Field("mainCam", &LevelFraming::mainCam)
        .Field("endCam", &LevelFraming::endCam)
        .Field("wideView", &LevelFraming::wideView)
        .Field("closeView", &LevelFraming::closeView);
    registry.Type<SoftLockGuard>("SoftLockGuard")
        .Field("graceSeconds", &SoftLockGuard::graceSeconds)
        .Requires("GameStateManager")
        .Requires("EventManager");
    registry.Type<MockPuller>("MockPuller").Field("arrowCanvas", &MockPuller::arrowCanvas);

    // Registered without its namespace, so content names it plain ControlsScript. LevelData
    // supplies the stock and GameStateManager the active state, and Update places nothing if
    // either is missing. The mask limits what the pointer ray can hit, so it must include the
    // layers of the objects tagged Ground and NotGround.
    registry.Type<VESK_CONTROLS::ControlsScript>("ControlsScript")
        .Field("minDistanceForSwipe", &VESK_CONTROLS::ControlsScript::minDistanceForSwipe)
        .Field("timeTapThreshold", &VESK_CONTROLS::ControlsScript::timeTapThreshold)
        .Field("mockPullerGreen", &VESK_CONTROLS::ControlsScript::mockPullerGreen)
        .Field("mockPullerRed", &VESK_CONTROLS::ControlsScript::mockPullerRed)
        .Field("mask", &VESK_CONTROLS::ControlsScript::mask)
        .Requires("LevelData")
        .Requires("GameStateManager")
        .Requires("EventManager");
}

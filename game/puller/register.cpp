#include "game/puller/register.h"

#include "engine/content/registry.h"
#include "game/puller/goals.h"
#include "game/puller/level_data.h"

void RegisterPullerTypes(engine::TypeRegistry& registry) {
    engine::RegisterEnum<PULLER_STATE>({{"CAN_MAKE_ROPE", PULLER_STATE::CAN_MAKE_ROPE},
                                        {"CAN_RETRACT", PULLER_STATE::CAN_RETRACT},
                                        {"IS_RETRACTING", PULLER_STATE::IS_RETRACTING},
                                        {"FALL", PULLER_STATE::FALL},
                                        {"PULLED_TO_MAX", PULLER_STATE::PULLED_TO_MAX},
                                        {"STOP", PULLER_STATE::STOP},
                                        {"NOGROUND", PULLER_STATE::NOGROUND}});
    engine::RegisterEnum<ROPE_PULLER_COLOR>(
        {{"RED", ROPE_PULLER_COLOR::RED}, {"GREEN", ROPE_PULLER_COLOR::GREEN}, {"BLUE", ROPE_PULLER_COLOR::BLUE}});
    engine::RegisterEnum<GATE_STATE>(
        {{"IDLE", GATE_STATE::IDLE}, {"OPENING", GATE_STATE::OPENING}, {"CLOSING", GATE_STATE::CLOSING}});

    registry.Type<LevelData>("LevelData")
        .Field("pullerOffsetAfterFall", &LevelData::pullerOffsetAfterFall)
        .Field("ropeTearValue", &LevelData::ropeTearValue)
        .Field("ropeTearValueIfMoreThanOneAttached", &LevelData::ropeTearValueIfMoreThanOneAttached)
        .Field("numOfPuller", &LevelData::numOfPuller)
        .Field("pullerTemplate", &LevelData::pullerTemplate)
        .Field("isRopeCuttingNeededLevel", &LevelData::isRopeCuttingNeededLevel)
        .Field("normalTensionValue", &LevelData::normalTensionValue)
        .Field("ropeCutWaitTimeOnStretchedToLimit", &LevelData::ropeCutWaitTimeOnStretchedToLimit)
        .Field("tutorialText", &LevelData::tutorialText)
        .Field("scalePullerIconCanvas", &LevelData::scalePullerIconCanvas);
    registry.Type<InGameUI>("InGameUI")
        .Field("btnTexts", &InGameUI::btnTexts)
        .Field("peopleCountText", &InGameUI::peopleCountText)
        .Method("OnClickRopePullerBtn", &InGameUI::OnClickRopePullerBtn)
        .Method("OnUnClickRopePullerBtn", &InGameUI::OnUnClickRopePullerBtn)
        .Method("OnClickRetractRopes", &InGameUI::OnClickRetractRopes)
        .Method("OnClickCutRopes", &InGameUI::OnClickCutRopes)
        .Method("AfterCreateRope", &InGameUI::AfterCreateRope);
    registry.Type<RopePullerManager>("RopePullerManager")
        .Field("ropePullerTemplate", &RopePullerManager::ropePullerTemplate)
        .Method("StartedRopePuller", &RopePullerManager::StartedRopePuller);

    registry.Type<GoalTrigger>("GoalTrigger").Field("stayInGoalTime", &GoalTrigger::stayInGoalTime);
    registry.Type<Goal>("Goal").Field("stayInGoalTime", &Goal::stayInGoalTime).Field("closeGate", &Goal::closeGate);
    registry.Type<Gate>("Gate")
        .Field("gateState", &Gate::gateState)
        .Field("speed", &Gate::speed)
        .Field("finalXClosePos", &Gate::finalXClosePos)
        .Field("startXClosePos", &Gate::startXClosePos)
        .Method("StartMoving", &Gate::StartMoving)
        .Method("StopMoving", &Gate::StopMoving);
    registry.Type<Obstacle>("Obstacle").Field("particleFX", &Obstacle::particleFX);
    registry.Type<ObstacleCollider>("ObstacleCollider");
    registry.Type<StayAboveGround>("StayAboveGround")
        .Field("rayLength", &StayAboveGround::rayLength)
        .Field("mask", &StayAboveGround::mask);
    registry.Type<StopRotate>("StopRotate");
}

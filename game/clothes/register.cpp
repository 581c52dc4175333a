/*
 * Enters the clothes-hanging behaviours in the engine's type registry under text names, together
 * with the fields that can be set, the methods that can be bound and the types each one requires.
 * The compiler checks the member pointers but not the strings, so a misspelt name or requirement
 * builds without complaint. Members left out are mostly run-time state or links that the code
 * fills in itself. The requirements largely mirror the Instance lookups made in the behaviours,
 * many of which quietly do nothing when the other object is absent.
 */
#include "game/clothes/register.h"

#include "engine/content/registry.h"
#include "engine/gesture/gesture.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_snap.h"
#include "game/clothes/clothes_list.h"
#include "game/clothes/clothesline.h"
#include "game/clothes/clothing.h"
#include "game/clothes/collision_handler.h"
#include "game/clothes/hang_positioner.h"
#include "game/clothes/mock_positioner.h"
#include "game/clothes/pegs.h"
#include "game/clothes/stitching.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

void RegisterClothesTypes(engine::TypeRegistry& registry) {
    using C = CLOTHING_ATTACH_CORNER;
    // Each corner is paired with its name by hand, so a new enumerator needs its own entry here
    // before it can be given by name.
    engine::RegisterEnum<CLOTHING_ATTACH_CORNER>({{"TOP_RIGHT", C::TOP_RIGHT},
                                                  {"TOP_LEFT", C::TOP_LEFT},
                                                  {"BOTTOM_RIGHT", C::BOTTOM_RIGHT},
                                                  {"BOTTOM_LEFT", C::BOTTOM_LEFT},
                                                  {"A1", C::A1},
                                                  {"A2", C::A2},
                                                  {"B1", C::B1},
                                                  {"B2", C::B2},
                                                  {"C1", C::C1},
                                                  {"C2", C::C2},
                                                  {"D1", C::D1},
                                                  {"D2", C::D2},
                                                  {"NO_PAIR", C::NO_PAIR}});
    // The gesture types come in through this call, so a caller that also registers them itself
    // would do it twice.
    engine::gesture::RegisterGestureTypes(registry);

    // The line and LevelEndCheck require each other, and SolverCollisionHandler requires
    // LevelEndCheck as well. The requirements form a cycle and can't be read as an order of
    // creation.
    registry.Type<RopeClothesline>("RopeClothesline")
        .Field("clothesLineRope", &RopeClothesline::clothesLineRope)
        .Field("pointA", &RopeClothesline::pointA)
        .Field("pointB", &RopeClothesline::pointB)
        .Field("normalRope", &RopeClothesline::normalRope)
        .Field("stretchedRope", &RopeClothesline::stretchedRope)
        .Requires("MockPegs")
        .Requires("SolverCollisionHandler")
        .Requires("LevelEndCheck")
        .Requires("ClotheslineParticlesStatus");
    registry.Type<ClotheslineParticlesStatus>("ClotheslineParticlesStatus");
    registry.Type<MockPegs>("MockPegs").Field("pegTemplate", &MockPegs::pegTemplate);
    // Only the attached and taken colours are entered. The free colour is read from the peg's
    // renderer in SetUp, which also supplies the particle indices.
    registry.Type<MockPeg>("MockPeg")
        .Field("pegAttachedMat", &MockPeg::pegAttachedMat)
        .Field("pegTakenMat", &MockPeg::pegTakenMat);
    // The line is required because StitchRope returns without making a stitch when there is none.
    // The dragger is no field: Attach looks it up among the peg's parents.
    registry.Type<ClothesPeg>("ClothesPeg")
        .Field("clothingAttachCorner", &ClothesPeg::clothingAttachCorner)
        .Field("attachedClothing", &ClothesPeg::attachedClothing)
        .Requires("RopeClothesline");

    registry.Type<ClothingActorSetup>("ClothingActorSetup").Field("clothFilter", &ClothingActorSetup::clothFilter);
    registry.Type<Clothing>("Clothing")
        .Field("activeAttachCorners", &Clothing::activeAttachCorners)
        .Field("clothingSetup", &Clothing::clothingSetup)
        .Requires("ClotheslineParticlesStatus");
    // Four corners, each with a visual and an attacher. A name paired with the wrong corner's
    // member would still compile, so compare the string and the pointer on each line when editing.
    registry.Type<ClothingSetup>("ClothingSetup")
        .Field("visualTopRight", &ClothingSetup::visualTopRight)
        .Field("visualTopLeft", &ClothingSetup::visualTopLeft)
        .Field("visualBottomRight", &ClothingSetup::visualBottomRight)
        .Field("visualBottomLeft", &ClothingSetup::visualBottomLeft)
        .Field("attacherTopRight", &ClothingSetup::attacherTopRight)
        .Field("attacherTopLeft", &ClothingSetup::attacherTopLeft)
        .Field("attacherBottomRight", &ClothingSetup::attacherBottomRight)
        .Field("attacherBottomLeft", &ClothingSetup::attacherBottomLeft);

    // The poses in mockClothings are not entered as a field; ClothesRoomCheck gathers them from
    // the positioner's transform when the list is still empty.
    registry.Type<ClothesHangPositioner>("ClothesHangPositioner")
        .Field("attachedClothing", &ClothesHangPositioner::attachedClothing)
        .Field("turnInterval", &ClothesHangPositioner::turnInterval)
        .Requires("ClothingStitcher")
        .Requires("WorldScroller")
        .Requires("ClotheslineParticlesStatus")
        .Requires("RopeClothesline")
        .Requires("GameManager");
    // The spelling of particelIndexOffsetEitherSide is part of the registered name: whatever looks
    // the field up by text must use the same letters, even if the member is renamed.
    registry.Type<MockClothing>("MockClothing")
        .Field("clothingAttachCorners", &MockClothing::clothingAttachCorners)
        .Field("particelIndexOffsetEitherSide", &MockClothing::particelIndexOffsetEitherSide);

    // The stitcher adds its stitch components to the line's own object, so without a line it can't
    // stitch anything.
    registry.Type<ClothingStitcher>("ClothingStitcher").Requires("RopeClothesline");
    // The two times pull in opposite directions: the first is how long the finished line must stay
    // off the ground to clear the level, the second how much ground contact loses it.
    registry.Type<LevelEndCheck>("LevelEndCheck")
        .Field("timeToCheckIfNoClothingTouchingGround", &LevelEndCheck::timeToCheckIfNoClothingTouchingGround)
        .Field("timeToCheckIfClothingTouchingGround", &LevelEndCheck::timeToCheckIfClothingTouchingGround)
        .Requires("ClothesLevelData")
        .Requires("RopeClothesline")
        .Requires("GameStateManager")
        .Requires("EventManager");
    // The total is compared for equality with the number of different garments hung. A total of 4
    // with only 3 garments never clears, a total of 3 with 4 garments arms the clear at the third,
    // and 0 never arms it.
    registry.Type<ClothesLevelData>("ClothesLevelData")
        .Field("totalClothesToHang", &ClothesLevelData::totalClothesToHang)
        .Requires("EventManager")
        .Field("letGoHint", &ClothesLevelData::letGoHint);
    registry.Type<ClothesRoomCheck>("ClothesRoomCheck").Requires("RopeClothesline").Requires("EventManager");
    registry.Type<Stitchable>("Stitchable");

    registry.Type<SolverCollisionHandler>("SolverCollisionHandler").Requires("Ground").Requires("LevelEndCheck");
    registry.Type<Ground>("Ground");

    registry.Type<WorldScroller>("WorldScroller")
        .Field("scrollSnap", &WorldScroller::scrollSnap)
        .Field("scrollPanels", &WorldScroller::scrollPanels)
        .Field("worldScrollerCanvas", &WorldScroller::worldScrollerCanvas);
    registry.Type<ScrollPanels>("ScrollPanels");
    // OnClickButton is bound by its text name, like the two button methods of
    // MockClothesPositionerUI, so renaming the string breaks whatever refers to it.
    registry.Type<ScrollUIPanel>("ScrollUIPanel")
        .Field("clothingSoftbody", &ScrollUIPanel::clothingSoftbody)
        .Field("clothingMain", &ScrollUIPanel::clothingMain)
        .Field("stitchedUI", &ScrollUIPanel::stitchedUI)
        .Method("OnClickButton", &ScrollUIPanel::OnClickButton);
    registry.Type<ClothesSelectAndDrag>("ClothesSelectAndDrag")
        .Field("dragPlane", &ClothesSelectAndDrag::dragPlane)
        .Field("horizontalPlane", &ClothesSelectAndDrag::horizontalPlane)
        .Field("verticalDragPlane", &ClothesSelectAndDrag::verticalDragPlane)
        .Field("posZToChangePlaneToVertical", &ClothesSelectAndDrag::posZToChangePlaneToVertical)
        .Requires("WorldScroller")
        .Requires("UIManager");
    registry.Type<MouseDrag3D>("MouseDrag3D")
        .Field("CameraZDistance", &MouseDrag3D::CameraZDistance)
        .Requires("WorldScroller");
    registry.Type<ClothesDragger>("ClothesDragger")
        .Field("pegVisual", &ClothesDragger::pegVisual)
        .Field("moveSpeed", &ClothesDragger::moveSpeed)
        .Field("clothesHangPos1", &ClothesDragger::clothesHangPos1)
        .Field("clothesPeg", &ClothesDragger::clothesPeg);
    registry.Type<ClothesDraggerMain>("ClothesDraggerMain");

    // No field registered here has this type; moveState on the mover and on the line attach is
    // run-time state.
    engine::RegisterEnum<MOVE_STATE>(
        {{"NONE", MOVE_STATE::NONE}, {"LEFT", MOVE_STATE::LEFT}, {"RIGHT", MOVE_STATE::RIGHT}});
    // The mover is not required here, since a positioner may be carried by its line attach
    // instead. ClothingSelector is the one that requires it.
    registry.Type<MockClothesPositioner>("MockClothesPositioner")
        .Field("attachedClothing", &MockClothesPositioner::attachedClothing)
        .Requires("ClothingStitcher")
        .Requires("WorldScroller")
        .Requires("RopeClothesline")
        .Requires("MockClothingMoveControl")
        .Requires("MockClothesPositionerUI");
    // OnClickHang and OnClickTurn are the bindable methods; the static events OnClickedHang and
    // OnClickedTurn differ by two letters and are not registered.
    registry.Type<MockClothesPositionerUI>("MockClothesPositionerUI")
        .Field("panelGameplay", &MockClothesPositionerUI::panelGameplay)
        .Field("turnBtn", &MockClothesPositionerUI::turnBtn)
        .Field("refusedHint", &MockClothesPositionerUI::refusedHint)
        .Field("refusedHintText", &MockClothesPositionerUI::refusedHintText)
        .Field("refusedSeconds", &MockClothesPositionerUI::refusedSeconds)
        .Method("OnClickHang", &MockClothesPositionerUI::OnClickHang)
        .Method("OnClickTurn", &MockClothesPositionerUI::OnClickTurn);
    registry.Type<MockClothingMoveControl>("MockClothingMoveControl")
        .Field("minDistanceForSwipe", &MockClothingMoveControl::minDistanceForSwipe)
        .Field("timeTapThreshold", &MockClothingMoveControl::timeTapThreshold);
    registry.Type<MockClothingMover>("MockClothingMover")
        .Field("intervalBtwMove", &MockClothingMover::intervalBtwMove)
        .Requires("MockClothingMoveControl")
        .Requires("RopeClothesline");
    // The path to follow is no field: the clothesline hands it over through SetUp once it has been
    // made.
    registry.Type<MockClothesLineAttach>("MockClothesLineAttach")
        .Field("moveSpeed", &MockClothesLineAttach::moveSpeed)
        .Field("rotateOn", &MockClothesLineAttach::rotateOn)
        .Field("minM", &MockClothesLineAttach::minM)
        .Field("maxM", &MockClothesLineAttach::maxM);
    // Only the link and the turn permission are set from outside; finished and isSelected change
    // during play and stay unregistered.
    registry.Type<ClothingSelector>("ClothingSelector")
        .Field("mockClothesPositioner", &ClothingSelector::mockClothesPositioner)
        .Field("canTurn", &ClothingSelector::canTurn)
        .Requires("WorldScroller")
        .Requires("MockClothingMoveControl")
        .Requires("MockClothingMover")
        .Requires("MockClothesPositionerUI");
}

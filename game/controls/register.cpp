/*
 * Enters four control behaviours into the engine's type registry under string names, with those of
 * their members that are to be reached by name.
 */
#include "game/controls/register.h"

#include "engine/content/registry.h"
#include "game/controls/drag_along_plane.h"
#include "game/controls/path_draw.h"
#include "game/controls/player_pad_control.h"

namespace VESK_CONTROLS {

void RegisterControlsTypes(engine::TypeRegistry& registry) {
    // The fields cam and FollowingCursor are left out because the class sets them itself while it
    // runs.
    registry.Type<DragAlongPlane>("DragAlongPlane")
        .Field("dragPlane", &DragAlongPlane::dragPlane)
        .Field("DefaultLayer", &DragAlongPlane::DefaultLayer)
        .Field("IgnoreRaycastLayer", &DragAlongPlane::IgnoreRaycastLayer)
        .Field("missHint", &DragAlongPlane::missHint)
        .Field("missHintSeconds", &DragAlongPlane::missHintSeconds)
        .Method("StopDragging", &DragAlongPlane::StopDragging)
        .Requires("GameStateManager");
    registry.Type<PathDraw>("PathDraw").Requires("GameStateManager");
    // Unlike the others it names no GameStateManager: it never reads the game state, and its paths
    // come from PathDraw, which begins no stroke outside active play.
    registry.Type<PathMover>("PathMover");
    registry.Type<StrokeHint>("StrokeHint")
        .Field("hand", &StrokeHint::hand)
        .Field("from", &StrokeHint::from)
        .Field("to", &StrokeHint::to)
        .Field("loopSeconds", &StrokeHint::loopSeconds)
        .Requires("GameStateManager");
    registry.Type<PlayerPadControl>("PlayerPadControl")
        .Field("speed", &PlayerPadControl::speed)
        .Field("minZ", &PlayerPadControl::minZ)
        .Field("maxZ", &PlayerPadControl::maxZ)
        .Requires("GameStateManager");
}

}  // namespace VESK_CONTROLS

/*
 * Fills one registry with the engine's serialisable component types, audio directly and the rest
 * through each folder's own function. The Engine constructor calls it before any scene can be
 * loaded.
 */
#include "engine/root/engine_types.h"

#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "engine/content/registry.h"
#include "engine/path/path_movement.h"
#include "engine/physics/physics.h"
#include "engine/spline/spline.h"
#include "engine/tween/tween.h"
#include "engine/ui/register.h"

namespace engine {

void RegisterEngineTypes(TypeRegistry& registry) {
    // Each string is paired with a member pointer, so renaming the C++ member leaves the
    // registered name unchanged unless the string is edited too.
    registry.Type<AudioSource>("AudioSource")
        .Field("clip", &AudioSource::clip)
        .Field("volume", &AudioSource::volume)
        .Field("pitch", &AudioSource::pitch)
        .Field("loop", &AudioSource::loop)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Field("mute", &AudioSource::mute)
        .Method("Play", &AudioSource::Play)
        .Method("Stop", &AudioSource::Stop);
    RegisterPhysicsTypes(registry);
    RegisterCameraTypes(registry);
    RegisterUiTypes(registry);
    RegisterTweenTypes(registry);
    RegisterAnimationTypes(registry);
    RegisterSplineTypes(registry);
    RegisterPathTypes(registry);
}

}  // namespace engine

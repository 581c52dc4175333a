/*
 * Keeps one process-wide vibrator callback; Vibrate clamps the length, traces it when an engine is
 * current, then calls the callback if set.
 */
#include "engine/audio/haptics.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace engine {

namespace {
Vibrator installed = nullptr;
}

void SetVibrator(Vibrator vibrator) { installed = vibrator; }

void Vibrate(int milliseconds) {
    milliseconds = std::clamp(milliseconds, 1, 1000);
    if (Engine::HasCurrent()) Engine::Current().trace().Emit("vibrate", {{"ms", milliseconds}});
    if (installed) installed(milliseconds);
}

}  // namespace engine

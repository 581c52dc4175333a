#pragma once
// The device's vibration, for the moments a player should feel (a rope tearing, a level
// cleared or lost). A platform that has a vibrator installs it (the browser build maps it to
// navigator.vibrate); elsewhere a call only leaves a "vibrate" trace line.

namespace engine {

using Vibrator = void (*)(int milliseconds);

// Installs the platform's vibrator; null removes it.
void SetVibrator(Vibrator vibrator);
// Vibrates for `milliseconds` (clamped to 1..1000) where the device can, and traces the call.
void Vibrate(int milliseconds);

}  // namespace engine

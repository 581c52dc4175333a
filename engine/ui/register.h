#pragma once
// Registration of the UI, tween and clip types, and the frame hooks that run them.

namespace engine {

class Engine;
class TypeRegistry;

// Canvas, RectTransform, Image, Text, Button, ProgressBar, Animation and their enumerations.
void RegisterUiTypes(TypeRegistry& registry);

// The UI's pointer handling (input hook), then tweens and clip sampling (after Update). Call once per engine.
void InstallUiServices(Engine& engine);

}  // namespace engine

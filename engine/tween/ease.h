#pragma once
// Easing curves of the tweens: each maps the played fraction of a tween (0..1)
// to the fraction of the way from its start value to its end value. The
// curves are libtweeny's (Robert Penner's equations).

#include <string>
#include <utility>
#include <vector>

namespace engine {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

// Fraction of the way at played fraction `t` (clamped to 0..1); 0 at t = 0 and 1 at t = 1.
float Evaluate(Ease ease, float t);

// The curves by the names scene files use ("OutQuad" ...).
std::vector<std::pair<std::string, Ease>> EaseNames();

}  // namespace engine

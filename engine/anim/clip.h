#pragma once
// Animation clips: keyed local positions and rotations of named objects below
// the animated one, read from content/clips/NAME.json:
//   {"length": 1.0, "loop": true,
//    "tracks": [{"path": "Torso/ArmR",
//                "position": [{"time": 0, "value": [x, y, z]}, ...],
//                "rotation": [{"time": 0, "value": [ex, ey, ez]}, ...]}]}
// A path names children by name from the animated object ("" is the object
// itself). Positions are interpolated linearly, rotations (Euler degrees in the
// file) are slerped; before the first key a track holds its first value, after
// the last its last.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/codecs.h"
#include "engine/core/math.h"

namespace engine {

class Content;

struct PositionKey {
    float time = 0;
    Vec3 value{0, 0, 0};
};
struct RotationKey {
    float time = 0;
    Quat value{1, 0, 0, 0};
};

struct ClipTrack {
    std::string path;
    std::vector<PositionKey> position;  // ascending times
    std::vector<RotationKey> rotation;

    std::optional<Vec3> PositionAt(float t) const;
    std::optional<Quat> RotationAt(float t) const;
};

// The longest clip a file may declare, in seconds.
inline constexpr double kMaxClipLength = 3600;

struct AnimationClip {
    std::string name;
    std::string file;
    float length = 1;
    bool loop = false;
    std::vector<ClipTrack> tracks;

    // Reads and checks a clip document; null with the problem (file, track and key named) in `error`.
    static std::shared_ptr<const AnimationClip> FromJson(const nlohmann::json& doc, const std::string& name,
                                                         const std::string& file, std::string* error);
};
using AnimationClipRef = std::shared_ptr<const AnimationClip>;

// Clips of content/clips by name ("puller_idle" or "puller_idle.json"), checked once and kept.
AnimationClipRef LoadAnimationClip(const Content& content, const std::string& name, std::string* error = nullptr);

template <>
struct Codec<AnimationClipRef> {
    static std::string Check(const nlohmann::json& v, CheckContext& ctx);
    static void Read(const nlohmann::json& v, ResolveContext& ctx, AnimationClipRef& out);
};

}  // namespace engine

/*
 * Turns clip documents into shared, read-only clips and samples their tracks. LoadAnimationClip
 * tests the name, looks among the clips already read, and otherwise has AnimationClip::FromJson
 * check the document, with ReadKeys checking each key list; the first problem stops the load with
 * a message that says where it is. Sampling leans on those checks: strictly rising key times allow
 * a binary search and a division by the gap between two keys. The Codec functions let content name
 * a clip in a field.
 */
#include "engine/anim/clip.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/content/content.h"
#include "engine/core/json_file.h"

namespace engine {

namespace {

// Needs t to lie before the last key, as PositionAt and RotationAt ensure, so that the key after
// the result exists too. With keys at 0, 0.5 and 1, t = 0.7 makes upper_bound stop at index 2,
// which gives segment 1; t = 0.5 gives 1 as well.
template <typename Key>
size_t SegmentOf(const std::vector<Key>& keys, float t) {
    // Index of the last key at or before t (keys are sorted, at least two of them).
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float x, const Key& k) { return x < k.time; });
    return static_cast<size_t>(std::max<std::ptrdiff_t>(0, (it - keys.begin()) - 1));
}

// Appends to `track` as it goes, so a list that fails halfway leaves it partly filled; FromJson
// then drops the whole clip.
std::string ReadKeys(const nlohmann::json& list, const std::string& where, bool rotation, float length,
                     ClipTrack& track) {
    if (!list.is_array() || list.empty()) return where + ": expected a list of {\"time\", \"value\"} keys";
    // Below every allowed time, so a first key at 0 passes the increasing-time test.
    float last = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        const nlohmann::json& k = list[i];
        const std::string at = where + " key " + std::to_string(i);
        if (!k.is_object() || !k.contains("time") || !k.contains("value"))
            return at + ": expected {\"time\": seconds, \"value\": [x, y, z]}";
        for (auto& [name, _] : k.items())
            if (name != "time" && name != "value") return at + ": unknown field \"" + name + "\"";
        if (!k["time"].is_number() || !std::isfinite(k["time"].get<double>()) || k["time"].get<double>() < 0)
            return at + ", field \"time\": expected a number of seconds, 0 or more";
        if (auto e = codec::Floats(k["value"], 3, 3); !e.empty()) return at + ", field \"value\": " + e;
        const float time = k["time"].get<float>();
        // Compared after narrowing to float: times that differ in the file but round to the same
        // float are refused too, since the gap between keys is a divisor in sampling.
        if (time <= last) return at + ", field \"time\": keys must be in increasing time";
        if (time > length + 1e-6f)
            return at + ", field \"time\": " + codec::Shown(k["time"]) + " is past the clip's length";
        last = time;
        const Vec3 v(k["value"][0].get<float>(), k["value"][1].get<float>(), k["value"][2].get<float>());
        if (rotation)
            track.rotation.push_back({time, EulerToQuat(v)});
        else
            track.position.push_back({time, v});
    }
    return "";
}

}  // namespace

std::optional<Vec3> ClipTrack::PositionAt(float t) const {
    if (position.empty()) return std::nullopt;
    // These two returns handle single-key tracks and times outside the keys. Past them there are
    // at least two keys, with t strictly between the first and the last.
    if (t <= position.front().time) return position.front().value;
    if (t >= position.back().time) return position.back().value;
    const size_t i = SegmentOf(position, t);
    const PositionKey& a = position[i];
    const PositionKey& b = position[i + 1];
    // Keys at 0.5 and 1.5 with t = 0.75 give a weight of 0.25.
    return glm::mix(a.value, b.value, (t - a.time) / (b.time - a.time));
}

std::optional<Quat> ClipTrack::RotationAt(float t) const {
    if (rotation.empty()) return std::nullopt;
    if (t <= rotation.front().time) return rotation.front().value;
    if (t >= rotation.back().time) return rotation.back().value;
    const size_t i = SegmentOf(rotation, t);
    const RotationKey& a = rotation[i];
    const RotationKey& b = rotation[i + 1];
    // slerp takes the shorter way round: keys at 0 and 270 degrees about one axis turn 90 degrees
    // backwards, so a larger turn needs keys in between. Normalizing keeps rounding error from
    // leaving a quaternion that is not of unit length.
    return glm::normalize(glm::slerp(a.value, b.value, (t - a.time) / (b.time - a.time)));
}

AnimationClipRef AnimationClip::FromJson(const nlohmann::json& doc, const std::string& name, const std::string& file,
                                         std::string* error) {
    auto fail = [&](const std::string& problem) {
        if (error) *error = file + ": " + problem;
        return nullptr;
    };
    if (!doc.is_object()) return fail("expected {\"length\", \"loop\", \"tracks\"} at the top");
    static const std::set<std::string> keys = {"length", "loop", "tracks", "description"};
    // Unknown names are refused so that a misspelt optional field is reported instead of silently
    // leaving its default.
    for (auto& [k, _] : doc.items())
        if (!keys.count(k)) return fail("unknown top-level field \"" + k + "\"");
    auto clip = std::make_shared<AnimationClip>();
    clip->name = name;
    clip->file = file;
    // An hour bounds a clip: anything longer is a typo, and a length past float's range
    // would be infinite once stored.
    if (!doc.contains("length") || !doc["length"].is_number() || !std::isfinite(doc["length"].get<double>()) ||
        doc["length"].get<double>() <= 0 || doc["length"].get<double>() > kMaxClipLength)
        return fail("field \"length\": expected a number of seconds above 0 and at most " +
                    std::to_string(int(kMaxClipLength)));
    // Must be set before the tracks are read, because ReadKeys measures key times against it.
    clip->length = doc["length"].get<float>();
    if (doc.contains("loop")) {
        if (!doc["loop"].is_boolean()) return fail("field \"loop\": expected true or false");
        clip->loop = doc["loop"].get<bool>();
    }
    if (!doc.contains("tracks") || !doc["tracks"].is_array())
        return fail("field \"tracks\": expected a list of tracks");
    std::set<std::string> paths;
    for (size_t i = 0; i < doc["tracks"].size(); ++i) {
        const nlohmann::json& t = doc["tracks"][i];
        std::string where = "track " + std::to_string(i);
        if (!t.is_object() || !t.contains("path") || !t["path"].is_string())
            return fail(where +
                        ": expected {\"path\": \"Child/Grandchild\", \"position\": [...], \"rotation\": [...]}");
        ClipTrack track;
        track.path = t["path"].get<std::string>();
        where += " (\"" + track.path + "\")";
        // Two tracks with the same path would write to the same object in Pose, the later one
        // overwriting the earlier.
        if (!paths.insert(track.path).second) return fail(where + ": the path has another track already");
        for (auto& [k, v] : t.items()) {
            if (k == "path") continue;
            if (k != "position" && k != "rotation") return fail(where + ": unknown field \"" + k + "\"");
            if (auto e = ReadKeys(v, where + ", " + k, k == "rotation", clip->length, track); !e.empty())
                return fail(e);
        }
        // ReadKeys already refuses an empty list, so this catches a track that has neither field.
        if (track.position.empty() && track.rotation.empty()) return fail(where + ": the track has no keys");
        clip->tracks.push_back(std::move(track));
    }
    if (error) error->clear();
    return clip;
}

// Tell failure by the null result: a clip that is already loaded is returned without touching
// `error`.
AnimationClipRef LoadAnimationClip(const Content& content, const std::string& rawName, std::string* error) {
    // Dropping the extension first gives both spellings of a name the same path, and so one shared
    // clip.
    const std::string name = StripExtension(rawName, ".json");
    if (!SafeName(name)) {
        if (error) *error = "clip name \"" + rawName + "\" is not a plain name";
        return nullptr;
    }
    const std::string path = content.dir() + "/clips/" + name + ".json";
    // Clips are kept by their file, so every engine and content folder shares one copy.
    static std::map<std::string, AnimationClipRef> loaded;
    if (auto it = loaded.find(path); it != loaded.end()) return it->second;
    nlohmann::json doc;
    if (!ReadJsonFile(path, doc, error, "clip file")) return nullptr;
    AnimationClipRef clip = AnimationClip::FromJson(doc, name, path, error);
    // Failures are not kept, so a bad file is read again on the next request. A kept clip does not
    // follow later changes to its file.
    if (clip) loaded[path] = clip;
    return clip;
}

// Null is valid and means no clip. A successful check also keeps the clip, so a later Read of that
// name need not open the file.
std::string Codec<AnimationClipRef>::Check(const nlohmann::json& v, CheckContext& ctx) {
    if (v.is_null()) return "";
    if (!v.is_string()) return "expected a clip name, found " + codec::TypeName(v);
    std::string error;
    return LoadAnimationClip(ctx.content, v.get<std::string>(), &error) ? "" : error;
}

void Codec<AnimationClipRef>::Read(const nlohmann::json& v, ResolveContext& ctx, AnimationClipRef& out) {
    out = v.is_string() ? LoadAnimationClip(ctx.content, v.get<std::string>()) : nullptr;
}

}  // namespace engine

/*
 * Turns the JSON files of a content folder into scenes and reusable object templates, and hands
 * out sound and picture entries by name. A scene or template document goes through two stages:
 * Check gathers the problems, and only a document with none reaches Build, which therefore indexes
 * keys and uses lookups without tests of its own. The codec functions follow the same split for
 * single fields: the checking ones answer with an error text, empty when the value is fine, and
 * the reading ones fetch the value later. Templates, sounds and pictures are cached by plain name,
 * so what a check loaded is found again while building. Template::Instantiate makes further copies
 * from entries that passed the same check.
 */
#include "engine/content/content.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/json_file.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace engine {

namespace fs = std::filesystem;

// Drops one trailing extension, so "door" and "door.json" lead to the same cache entry. The size
// test is strict: a name that is nothing but ".json" comes back whole instead of empty, and
// "door.json.json" loses only the last part.
std::string StripExtension(const std::string& name, const std::string& ext) {
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        return name.substr(0, name.size() - ext.size());
    return name;
}

// Names are joined to a folder path, so a separator or a bare ".." would point outside that
// folder, and a zero byte would end the path early in C file calls. Dots inside a name are fine:
// "a..b" passes, while "../b" fails on its slash.
bool SafeName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

namespace {

// Builds the start of a message. In a.json, an entry named Door with id d1 gives: a.json: object
// "Door" (id "d1"). A third entry without a name gives: a.json: object #2, as the index counts
// from 0. The types are tested first because this also runs on entries that are not objects.
std::string Where(const std::string& file, const Json& entry, size_t index) {
    std::string w = file + ": object ";
    if (entry.is_object() && entry.contains("name") && entry["name"].is_string())
        w += "\"" + entry["name"].get<std::string>() + "\"";
    else
        w += "#" + std::to_string(index);
    if (entry.is_object() && entry.contains("id") && entry["id"].is_string())
        w += " (id \"" + entry["id"].get<std::string>() + "\")";
    return w;
}

// Check refuses keys outside these sets, so a misspelt one is reported instead of dropped. A new
// key needs an entry here and a step in Build that applies it; listing it alone lets files use it
// with no effect.
const std::set<std::string> kObjectKeys = {"id",     "name",      "tag",        "layer",   "active",
                                           "parent", "transform", "components", "template"};
const std::set<std::string> kTransformKeys = {"position", "rotation", "scale"};
const std::set<std::string> kFileKeys = {"objects", "settings", "description"};

// Puts every problem, one a line, into `error` (when the caller wants them); true when there is any.
bool Refused(const std::vector<std::string>& problems, std::string* error) {
    if (problems.empty()) return false;
    if (error) {
        error->clear();
        for (const auto& p : problems) *error += (error->empty() ? "" : "\n") + p;
    }
    return true;
}

// An id that is missing or not a text gives an empty string; Check and Build then key the entry by
// its position instead.
std::string IdOf(const Json& entry) {
    return entry.is_object() && entry.contains("id") && entry["id"].is_string() ? entry["id"].get<std::string>()
                                                                                : std::string();
}

}  // namespace

namespace codec {

// The wording fits after "found" in a message. The parsed type decides: 3 is "a whole number" but
// 3.0 is "a number".
std::string TypeName(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "true/false";
    case Json::value_t::string:
        return "a text";
    case Json::value_t::array:
        return "a list";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::number_float:
        return "a number";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "a whole number";
    default:
        return "an unknown value";
    }
}

namespace {
// A value shown in a message: at most this many levels of lists and objects, this many characters.
constexpr int kShownDepth = 3;
constexpr size_t kShownLength = 80;

// Limits what Shown prints in full. Each nested level uses up one of depth: with 3, [[[1]]] passes
// because the 1 is reached at depth 0 and is not structured, while [[[[1]]]] fails. More than 16
// items at one level fail too, before the items are visited.
bool ShallowerThan(const Json& v, int depth) {
    if (!v.is_structured()) return true;
    if (depth <= 0 || v.size() > 16) return false;
    for (const auto& x : v)
        if (!ShallowerThan(x, depth - 1)) return false;
    return true;
}
}  // namespace

std::string Shown(const Json& v) {
    // Judged before dump, so a huge value is described by its type alone instead of being turned
    // into text first.
    if (!ShallowerThan(v, kShownDepth)) return TypeName(v);
    // The replace handler matters: with the default one, dump throws on a string that is not valid
    // UTF-8.
    std::string text = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > kShownLength) {
        // Example: if bytes 79 and 80 are the first two of a three-byte character, the loop drops
        // the continuation byte and the test after it drops the lead byte, leaving 78 bytes and
        // the dots. A multi-byte character that ends exactly at the cut is dropped as well.
        text.resize(kShownLength);
        // Cut at a character boundary: never inside a UTF-8 sequence.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
        text += "...";
    }
    return text;
}

// Both ends are allowed: for 0 to 1, the value 1 passes and 2 gives "expected a number from 0 to
// 1, found 2". The finite test is needed because a NaN compares false with both ends and would
// otherwise pass.
std::string InFieldRange(const Json& v, const FieldRange& range) {
    auto shown = [](double x) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", x);
        return std::string(text);
    };
    const std::string want = "expected a number from " + shown(range.lo) + " to " + shown(range.hi) + ", found ";
    if (!v.is_number()) return want + TypeName(v);
    const double x = v.get<double>();
    if (!std::isfinite(x) || x < range.lo || x > range.hi) return want + Shown(v);
    return "";
}

// The limit itself is allowed on both sides: with 100, the values -100 and 100 pass and 100.5 does
// not.
std::string Number(const Json& v, double limit) {
    if (!v.is_number()) return "expected a number, found " + TypeName(v);
    const double x = v.get<double>();
    // Checked on the double: a value beyond the float range would become an infinity.
    if (!std::isfinite(x) || std::fabs(x) > limit)
        return "expected a number from " + Shown(Json(-limit)) + " to " + Shown(Json(limit)) + ", found " + Shown(v);
    return "";
}

// Counts are inclusive, and equal ones shorten the wording. It stops at the first bad item,
// counted from 0: [1, "a", 3] gives "item 1: expected a number, found a text".
std::string Floats(const Json& v, size_t minCount, size_t maxCount, double limit) {
    const std::string want =
        minCount == maxCount ? "a list of " + std::to_string(minCount) + " numbers"
                             : "a list of " + std::to_string(minCount) + " to " + std::to_string(maxCount) + " numbers";
    if (!v.is_array() || v.size() < minCount || v.size() > maxCount)
        return "expected " + want + ", found " + TypeName(v);
    for (size_t i = 0; i < v.size(); ++i)
        if (auto e = Number(v[i], limit); !e.empty()) return "item " + std::to_string(i) + ": " + e;
    return "";
}

// Answers by running the test on the type's prototype, so no component has to be attached to an
// object to ask. An unregistered name gives false.
bool IsRegisteredAs(const TypeRegistry& r, const std::string& typeName,
                    const std::function<bool(const Component&)>& test) {
    const TypeInfo* info = r.Find(typeName);
    return info && test(info->Prototype());
}

// Null passes as no reference. With a "component" key, that exact type must be on the object and,
// when a component is wanted, pass isT; without the key, one component that passes isT is enough.
// The types come from the first pass of Check, so a reference to an entry further down the file
// works too.
std::string CheckRef(const Json& v, CheckContext& ctx, bool wantsObject,
                     const std::function<bool(const std::string&)>& isT, const std::string& wanted) {
    if (v.is_null()) return "";
    if (!v.is_object() || !v.contains("ref") || !v["ref"].is_string())
        return "expected {\"ref\": \"<object id>\"}, found " + TypeName(v);
    // Refused so that a misspelt "component" does not silently fall through to the looser test at
    // the end.
    for (auto& [k, _] : v.items())
        if (k != "ref" && k != "component") return "unknown key \"" + k + "\" in a reference";
    const std::string id = v["ref"].get<std::string>();
    auto it = ctx.objectTypes.find(id);
    if (it == ctx.objectTypes.end()) return "refers to object id \"" + id + "\", which is not in the file";
    if (v.contains("component")) {
        if (!v["component"].is_string()) return "\"component\" must be a type name";
        const std::string type = v["component"].get<std::string>();
        if (std::find(it->second.begin(), it->second.end(), type) == it->second.end())
            return "object \"" + id + "\" has no " + type + " component";
        if (!wantsObject && !isT(type)) return type + " is not a " + wanted;
        return "";
    }
    if (wantsObject) return "";
    for (const std::string& t : it->second)
        if (isT(t)) return "";
    return "object \"" + id + "\" has no " + wanted + " component";
}

// Gives null for a null value or an id that ctx does not hold. Build has entered the file's
// objects in ctx before it applies a field, so a reference to a later entry resolves.
GameObject* ResolveObject(const Json& v, ResolveContext& ctx) {
    if (!v.is_object() || !v.contains("ref")) return nullptr;
    auto it = ctx.objects.find(v["ref"].get<std::string>());
    return it == ctx.objects.end() ? nullptr : it->second;
}

namespace {

// A field that names a file of the content: null (none), or a name that `find` knows.
template <typename Find>
std::string CheckFileName(const Json& v, const char* kind, Find find) {
    if (v.is_null()) return "";
    if (!v.is_string()) return std::string("expected a ") + kind + " name, found " + TypeName(v);
    std::string error;
    // The callback has to fill error when it returns false: an empty text would be read as
    // success.
    return find(v.get<std::string>(), &error) ? "" : error;
}

}  // namespace

// Passes the chain along so that a field naming a template whose check is still under way is
// accepted; see CheckTemplateField.
std::string CheckTemplate(const Json& v, CheckContext& ctx) {
    return CheckFileName(v, "template", [&](const std::string& name, std::string* error) {
        return ctx.content.CheckTemplateField(name, error, ctx.chain);
    });
}

// Runs when Build applies fields. By then the checked templates are stored, so a field that names
// its own template finds it in the cache.
TemplateRef ReadTemplate(const Json& v, ResolveContext& ctx) {
    return v.is_string() ? ctx.content.GetTemplate(v.get<std::string>()) : nullptr;
}

// The check itself makes and caches the clip, so ReadClip gets the same entry later, and a missing
// file is reported with the document that names it.
std::string CheckClip(const Json& v, CheckContext& ctx) {
    return CheckFileName(v, "sound", [&](const std::string& name, std::string* error) {
        return ctx.content.GetClip(name, error) != nullptr;
    });
}

ClipRef ReadClip(const Json& v, ResolveContext& ctx) {
    return v.is_string() ? ctx.content.GetClip(v.get<std::string>()) : nullptr;
}

std::string CheckSprite(const Json& v, CheckContext& ctx) {
    return CheckFileName(v, "picture", [&](const std::string& name, std::string* error) {
        return ctx.content.GetSprite(name, error) != nullptr;
    });
}

SpriteRef ReadSprite(const Json& v, ResolveContext& ctx) {
    return v.is_string() ? ctx.content.GetSprite(v.get<std::string>()) : nullptr;
}

}  // namespace codec

Content::Content(std::string dir, const TypeRegistry& registry) : dir_(std::move(dir)), registry_(registry) {}

// The order in the file is kept, because BuildIndexOf hands out positions in this list. The old
// list stays in place when the file cannot be read or has the wrong shape.
bool Content::LoadBuildList(std::string* error) {
    const std::string path = dir_ + "/build.json";
    Json doc;
    if (!ReadJsonFile(path, doc, error)) return false;
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array()) {
        if (error) *error = path + ": expected {\"scenes\": [names in build order]}";
        return false;
    }
    scenes_.clear();
    for (size_t i = 0; i < doc["scenes"].size(); ++i) {
        const Json& s = doc["scenes"][i];
        if (!s.is_string() || !SafeName(s.get<std::string>())) {
            if (error) *error = path + ": scene #" + std::to_string(i) + " is not a plain scene name";
            return false;
        }
        scenes_.push_back(s.get<std::string>());
    }
    return true;
}

// Counts from 0; a name listed twice gives its first place, and one not listed gives -1.
int Content::BuildIndexOf(const std::string& name) const {
    auto it = std::find(scenes_.begin(), scenes_.end(), name);
    return it == scenes_.end() ? -1 : static_cast<int>(it - scenes_.begin());
}

// The extension is not stripped here: "menu" reads scenes/menu.json, while "menu.json" would look
// for menu.json.json. A scene missing from the build list can still load, with build index -1.
std::unique_ptr<Scene> Content::LoadScene(Engine& engine, const std::string& name, std::string* error) {
    if (!SafeName(name)) {
        if (error) *error = "scene name \"" + name + "\" is not a plain name";
        return nullptr;
    }
    const std::string path = dir_ + "/scenes/" + name + ".json";
    Json doc;
    if (!ReadJsonFile(path, doc, error)) return nullptr;
    return MakeScene(engine, name, BuildIndexOf(name), doc, path, error);
}

std::unique_ptr<Scene> Content::MakeScene(Engine& engine, const std::string& name, int buildIndex, const Json& doc,
                                          const std::string& file, std::string* error) {
    std::vector<std::string> types, chain;
    std::vector<std::string> problems = Check(doc, file, types, chain);
    // Skipped when Check found problems: the list of types may then be incomplete, and needs would
    // be reported as missing that are only misspelt.
    if (problems.empty()) CheckRequirements(types, file, problems);
    if (Refused(problems, error)) return nullptr;
    auto scene = std::make_unique<Scene>(engine, name, buildIndex);
    if (doc.contains("settings")) scene->SetSettings(doc["settings"]);
    // One Begin and End pair encloses the whole build, nested templates included, since Build
    // calls neither itself.
    scene->BeginBuild();
    Build(*scene, doc["objects"], nullptr);
    scene->EndBuild({});
    return scene;
}

// The types are those of the file and of the templates it contains, so a need can be met by a
// component anywhere in the scene. Repeats collapse in the set: ten components of one type do not
// give ten messages. It runs for scenes only, so a template may lack what its scene will provide.
void Content::CheckRequirements(const std::vector<std::string>& types, const std::string& file,
                                std::vector<std::string>& problems) const {
    std::set<std::string> present(types.begin(), types.end());
    std::set<std::string> reported;
    for (const std::string& t : present) {
        const TypeInfo* info = registry_.Find(t);
        if (!info) continue;
        for (const std::string& need : info->requires_)
            if (!present.count(need) && reported.insert(t + need).second)
                problems.push_back(file + ": component " + t + " needs a " + need +
                                   " in the scene, and the scene has none");
    }
}

// Collects problems instead of stopping at the first, so one run shows them together. Both lists
// are shared with the caller: types grows with the known components found, and chain holds the
// templates now being checked, outermost first.
std::vector<std::string> Content::Check(const Json& doc, const std::string& file, std::vector<std::string>& types,
                                        std::vector<std::string>& chain) {
    std::vector<std::string> problems;
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
        problems.push_back(file + ": expected {\"objects\": [...]} at the top");
        return problems;
    }
    for (auto& [k, v] : doc.items())
        if (!kFileKeys.count(k))
            problems.push_back(file + ": unknown top-level key \"" + k + "\"");
        else if (k == "settings" && !v.is_object())
            problems.push_back(file + ": \"settings\" must be an object");
    const Json& objects = doc["objects"];
    CheckContext ctx{registry_, *this, {}, &chain};

    // First pass: ids, and the component types each id will hold.
    std::map<std::string, std::string> parents;
    for (size_t i = 0; i < objects.size(); ++i) {
        const Json& o = objects[i];
        const std::string where = Where(file, o, i);
        if (!o.is_object()) {
            problems.push_back(where + ": expected an object entry");
            continue;
        }
        if (o.contains("id") && !o["id"].is_string()) problems.push_back(where + ", field \"id\": expected a text");
        const std::string id = IdOf(o);
        if (!id.empty() && ctx.objectTypes.count(id)) problems.push_back(where + ": id \"" + id + "\" is used twice");
        // The key is made even when no component follows, so that a parent or reference naming a
        // bare object is found. An entry without an id is keyed by position, the third as "#2";
        // Build must use the same rule.
        auto& list = ctx.objectTypes[id.empty() ? "#" + std::to_string(i) : id];
        if (o.contains("template") && o["template"].is_string()) {
            std::string error;
            // Loading here also checks the nested template and, on success, caches it for Build.
            // Only its first object's components are listed, since a reference to this id resolves
            // to the root of the copy; the full types_ go to the caller for CheckRequirements.
            if (auto t = LoadTemplate(o["template"].get<std::string>(), &error, chain)) {
                for (auto& c : t->objects_[0].value("components", Json::array()))
                    if (c.is_object() && c.contains("type") && c["type"].is_string())
                        list.push_back(c["type"].get<std::string>());
                types.insert(types.end(), t->types_.begin(), t->types_.end());
            } else {
                problems.push_back(where + ", field \"template\": " + error);
            }
        }
        if (o.contains("components") && o["components"].is_array())
            for (auto& c : o["components"])
                if (c.is_object() && c.contains("type") && c["type"].is_string())
                    list.push_back(c["type"].get<std::string>());
        // Gathered before the second pass because the loop test there needs the complete map of
        // parents.
        if (o.contains("parent") && o["parent"].is_string())
            parents[id.empty() ? "#" + std::to_string(i) : id] = o["parent"].get<std::string>();
    }

    // Second pass: every key and value.
    for (size_t i = 0; i < objects.size(); ++i) {
        const Json& o = objects[i];
        if (!o.is_object()) continue;
        const std::string where = Where(file, o, i);
        for (auto& [k, v] : o.items()) {
            if (!kObjectKeys.count(k)) {
                problems.push_back(where + ": unknown field \"" + k + "\"");
                continue;
            }
            const std::string at = where + ", field \"" + k + "\": ";
            if ((k == "name" || k == "tag") && !v.is_string()) problems.push_back(at + "expected a text");
            if (k == "active" && !v.is_boolean()) problems.push_back(at + "expected true or false");
            if (k == "template" && !v.is_string()) problems.push_back(at + "expected a template name");
            // is_number_integer is also true for unsigned values but false for 5.0. The bounds are
            // tested on 64 bits, so a large number is not first cut down into the range.
            if (k == "layer" && (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 31))
                problems.push_back(at + "expected a layer number from 0 to 31");
            if (k == "parent") {
                if (!v.is_string()) {
                    problems.push_back(at + "expected an object id");
                } else if (!ctx.objectTypes.count(v.get<std::string>())) {
                    problems.push_back(at + "refers to object id \"" + v.get<std::string>() +
                                       "\", which is not in the file");
                } else {
                    // Walking up must end; a loop of parents never does.
                    std::string p = v.get<std::string>();
                    // A path without a loop has no more steps than there are parents, so standing
                    // on an object with a parent afterwards proves a loop. With a under b and b
                    // under a, starting at b: a, b, a after three steps, and a has a parent. With
                    // c under b and b under a, one step from b reaches a, which has none.
                    for (size_t steps = 0; parents.count(p) && steps <= parents.size(); ++steps) p = parents[p];
                    if (parents.count(p)) problems.push_back(at + "the parents form a loop");
                }
            }
            if (k == "transform") {
                if (!v.is_object()) {
                    problems.push_back(at + "expected {\"position\", \"rotation\", \"scale\"}");
                } else {
                    for (auto& [tk, tv] : v.items()) {
                        if (!kTransformKeys.count(tk))
                            problems.push_back(where + ", transform: unknown field \"" + tk + "\"");
                        else if (auto e = codec::Floats(tv, 3, 3,
                                                        tk == "position" ? codec::kMaxPosition : codec::kMaxNumber);
                                 !e.empty())
                            problems.push_back(where + ", transform field \"" + tk + "\": " + e);
                    }
                }
            }
            if (k == "components") {
                if (!v.is_array()) {
                    problems.push_back(at + "expected a list of components");
                    continue;
                }
                for (const Json& c : v) CheckComponent(c, where, ctx, problems, types);
            }
        }
    }
    return problems;
}

// An unknown type ends the check of this entry, as there is no field list to compare with, and is
// not added to types. A bad field is reported and the remaining ones are still checked.
void Content::CheckComponent(const Json& entry, const std::string& where, CheckContext& ctx,
                             std::vector<std::string>& problems, std::vector<std::string>& types) {
    if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) {
        problems.push_back(where + ": a component entry needs a \"type\"");
        return;
    }
    const std::string type = entry["type"].get<std::string>();
    const TypeInfo* info = registry_.Find(type);
    if (!info) {
        problems.push_back(where + ", component " + type + ": unknown component type \"" + type + "\"");
        return;
    }
    types.push_back(type);
    for (auto& [k, v] : entry.items()) {
        if (k == "type") continue;
        const std::string at = where + ", component " + type + ", field \"" + k + "\": ";
        // Accepted on each component type, though Build applies it to behaviours only.
        if (k == "enabled") {
            if (!v.is_boolean()) problems.push_back(at + "expected true or false");
            continue;
        }
        const FieldInfo* f = info->FindField(k);
        if (!f) {
            problems.push_back(at + "unknown field of " + type);
            continue;
        }
        if (auto e = f->check(v, ctx); !e.empty()) problems.push_back(at + e);
    }
}

TemplateRef Content::GetTemplate(const std::string& name, std::string* error) {
    std::vector<std::string> chain;
    return LoadTemplate(name, error, chain);
}

// Compares the stripped name, as the chain built by LoadTemplate holds stripped ones: a field
// "bullet.json" inside the template bullet matches and returns true without loading. Other names
// are loaded and checked in full, so a bad target fails the file that names it.
bool Content::CheckTemplateField(const std::string& rawName, std::string* error, std::vector<std::string>* chain) {
    std::vector<std::string> fresh;
    if (!chain) chain = &fresh;
    // A field may name a template that is being checked right now (a copy that makes
    // copies of itself): it is made only when the game asks, so this is no loop.
    const std::string name = StripExtension(rawName, ".json");
    if (SafeName(name) && std::find(chain->begin(), chain->end(), name) != chain->end()) return true;
    return LoadTemplate(rawName, error, *chain) != nullptr;
}

// Failures are not stored, so a later call for the same name reads the file again.
TemplateRef Content::LoadTemplate(const std::string& rawName, std::string* error, std::vector<std::string>& chain) {
    const std::string name = StripExtension(rawName, ".json");
    if (auto it = templates_.find(name); it != templates_.end()) return it->second;
    if (!SafeName(name)) {
        if (error) *error = "template name \"" + rawName + "\" is not a plain name";
        return nullptr;
    }
    const std::string path = dir_ + "/templates/" + name + ".json";
    Json doc;
    if (!ReadJsonFile(path, doc, error)) return nullptr;
    // A template still being checked is not stored yet, so it gets past the cache lookup and must
    // be stopped here. If a contains b and b contains a, loading a gives the chain a, b, and the
    // second request for a is refused instead of recursing without end.
    if (std::find(chain.begin(), chain.end(), name) != chain.end()) {
        if (error) *error = path + ": the template contains itself";
        return nullptr;
    }
    chain.push_back(name);
    auto t = std::make_shared<Template>();
    // The template keeps a pointer back for Instantiate, so this Content must outlive the use of
    // its templates.
    t->content_ = this;
    t->name_ = name;
    t->file_ = path;
    std::vector<std::string> problems = Check(doc, path, t->types_, chain);
    // The chain is the current path, not a list of names seen; left in place, the name could make
    // a later sibling look like a loop.
    chain.pop_back();
    if (problems.empty()) {
        const Json& objects = doc["objects"];
        // Instantiate relies on this: the first entry's object is the front of Build's result and
        // is returned as the root.
        if (objects.empty() || objects[0].contains("parent"))
            problems.push_back(path + ": the first object must be the template's root (no parent)");
        for (size_t i = 1; i < objects.size(); ++i)
            if (!objects[i].contains("parent"))
                problems.push_back(Where(path, objects[i], i) + ": every object but the root needs a parent");
    }
    if (Refused(problems, error)) return nullptr;
    t->objects_ = doc["objects"];
    // Stored last, so a template that failed its checks does not reach Build through the cache.
    templates_[name] = t;
    return t;
}

// The chain starts with the template's own name, so a field in doc may name the template being
// added. An earlier template of the same name is replaced in the cache; holders of the old one
// keep it, as the references share ownership.
TemplateRef Content::AddTemplate(const std::string& name, const Json& doc, std::string* error) {
    auto t = std::make_shared<Template>();
    t->content_ = this;
    t->name_ = name;
    t->file_ = "template " + name;
    std::vector<std::string> chain{name};
    std::vector<std::string> problems = Check(doc, t->file_, t->types_, chain);
    if (problems.empty() && (doc["objects"].empty() || doc["objects"][0].contains("parent")))
        problems.push_back(t->file_ + ": the first object must be the template's root (no parent)");
    if (Refused(problems, error)) return nullptr;
    t->objects_ = doc["objects"];
    templates_[name] = t;
    return t;
}

namespace {

// A file of a content folder by its plain name, with or without its extension: made once as
// T{name, path} and kept in `cache`; `kind` names it in messages ("sound", "picture").
template <typename T>
std::shared_ptr<const T> GetFile(std::map<std::string, std::shared_ptr<const T>>& cache, const std::string& path,
                                 const std::string& extension, const std::string& kind, const std::string& rawName,
                                 std::string* error) {
    // Both spellings share one entry: "hit" and "hit.wav" are both cached as "hit".
    const std::string name = StripExtension(rawName, extension);
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    if (!SafeName(name)) {
        if (error) *error = kind + " name \"" + rawName + "\" is not a plain name";
        return nullptr;
    }
    const std::string file = path + name + extension;
    std::error_code ec;
    // Only existence is tested here. The error_code overload does not throw, so a path that cannot
    // be examined counts as not found.
    if (!fs::is_regular_file(file, ec)) {
        if (error) *error = file + ": " + kind + " file not found";
        return nullptr;
    }
    auto made = std::make_shared<const T>(T{name, file});
    cache[name] = made;
    return made;
}

}  // namespace

ClipRef Content::GetClip(const std::string& rawName, std::string* error) {
    return GetFile(clips_, dir_ + "/sounds/", ".wav", "sound", rawName, error);
}

SpriteRef Content::GetSprite(const std::string& rawName, std::string* error) {
    return GetFile(sprites_, dir_ + "/sprites/", ".png", "picture", rawName, error);
}

// Works in passes over entries that were already checked: objects, then parents and transforms,
// then components, then fields. Each pass needs the one before it done for the whole list. The
// result begins with the first entry's object and includes the objects of nested templates.
std::vector<GameObject*> Content::Build(Scene& scene, const Json& objects, Transform* parent) {
    std::vector<GameObject*> made;
    // Fresh for each call, so ids belong to one copy: two copies of a template do not see each
    // other's objects.
    ResolveContext ctx{registry_, *this, {}};
    std::vector<GameObject*> entryObjects(objects.size(), nullptr);

    // Objects first (a template entry makes its whole tree), so references can reach any of them.
    for (size_t i = 0; i < objects.size(); ++i) {
        const Json& o = objects[i];
        GameObject* g = nullptr;
        if (o.contains("template")) {
            TemplateRef t = GetTemplate(o["template"].get<std::string>());
            // The nested call returns with the template's own fields applied, so this entry's
            // values are laid over them further down. It gets no parent; the next pass attaches
            // the root.
            auto tree = Build(scene, t->objects_, nullptr);
            made.insert(made.end(), tree.begin(), tree.end());
            g = tree.front();
        } else {
            g = &scene.CreateObject(o.value("name", std::string("Object")));
            made.push_back(g);
        }
        // Only keys that are present are set, so a template copy otherwise keeps its root's own
        // name, tag, layer and active state.
        if (o.contains("name")) g->SetName(o["name"].get<std::string>());
        if (o.contains("tag")) g->SetTag(o["tag"].get<std::string>());
        if (o.contains("layer")) g->SetLayer(o["layer"].get<int>());
        if (o.contains("active")) g->active_ = o["active"].get<bool>();
        entryObjects[i] = g;
        const std::string id = IdOf(o);
        ctx.objects[id.empty() ? "#" + std::to_string(i) : id] = g;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        const Json& o = objects[i];
        GameObject* g = entryObjects[i];
        // A parent named in the entry wins; the argument takes only the entries without one. The
        // named parent may stand later in the file than its child, hence the separate pass.
        if (o.contains("parent"))
            g->transform().SetParent(&ctx.objects[o["parent"].get<std::string>()]->transform(), false);
        else if (parent)
            g->transform().SetParent(parent, false);
        // Set after the parent because these are local values. Keys left out keep what the
        // template gave.
        if (o.contains("transform")) {
            const Json& t = o["transform"];
            auto v3 = [&](const char* k) {
                return Vec3(t[k][0].get<float>(), t[k][1].get<float>(), t[k][2].get<float>());
            };
            if (t.contains("position")) g->transform().SetLocalPosition(v3("position"));
            if (t.contains("rotation")) g->transform().SetLocalEulerAngles(v3("rotation"));
            if (t.contains("scale")) g->transform().SetLocalScale(v3("scale"));
        }
    }
    // Components, then their fields, so a field may refer to any component of the file.
    std::vector<std::pair<Component*, const Json*>> pending;
    for (size_t i = 0; i < objects.size(); ++i) {
        const Json& o = objects[i];
        if (!o.contains("components")) continue;
        GameObject* g = entryObjects[i];
        for (const Json& c : o["components"]) {
            const std::string type = c["type"].get<std::string>();
            Component* target = nullptr;
            if (o.contains("template"))  // a template copy's own component takes the new values
                for (auto& existing : g->components())
                    if (existing->typeName() == type) target = existing.get();
            // Find cannot fail here, as CheckComponent refused unknown types. An entry without a
            // template gets one new component per listing, even for a repeated type.
            if (!target) target = &g->Attach(registry_.Find(type)->make(), type);
            // Holds the address of the JSON entry, which stays valid because objects is not
            // changed during the call.
            pending.emplace_back(target, &c);
        }
    }
    for (auto& [component, entry] : pending) {
        const TypeInfo* info = registry_.Find(component->typeName());
        for (auto& [k, v] : entry->items()) {
            if (k == "type") continue;
            if (k == "enabled") {
                // The cast is valid only after the isBehaviour test; on other components the key
                // is ignored.
                if (component->isBehaviour()) static_cast<Behaviour*>(component)->enabled_ = v.get<bool>();
                continue;
            }
            // FindField cannot give null here, because Check refused fields the type does not
            // have.
            info->FindField(k)->apply(*component, v, ctx);
        }
    }
    return made;
}

// A root without a position or rotation counts as 0, 0, 0. Scale is not read here: Build takes it
// from the same entry, and the other overload leaves it alone.
GameObject& Template::Instantiate(Scene& scene) const {
    const Json& root = objects_[0];
    Vec3 p(0), r(0);
    if (root.contains("transform")) {
        const Json& t = root["transform"];
        if (t.contains("position"))
            p = {t["position"][0].get<float>(), t["position"][1].get<float>(), t["position"][2].get<float>()};
        if (t.contains("rotation"))
            r = {t["rotation"][0].get<float>(), t["rotation"][1].get<float>(), t["rotation"][2].get<float>()};
    }
    return Instantiate(scene, p, EulerToQuat(r));
}

namespace {
// The object handed out for copies refused past the cap: one per scene, never active.
struct RefusedCopies {
    explicit RefusedCopies(Scene&) {}
    // Made on the first refusal and handed to later callers, so repeated refusals do not keep
    // adding objects.
    Ref<GameObject> standIn;
    bool logged = false;
};
}  // namespace

// With a parent, position and rotation are local to it; without one they are in world space.
// Position (1, 2, 3) under an unturned, unscaled parent at (10, 0, 0) puts the copy at (11, 2, 3).
GameObject& Template::Instantiate(Scene& scene, Vec3 position, Quat rotation, Transform* parent) const {
    if (scene.objects().size() >= kMaxSceneObjects) {
        RefusedCopies& refused = scene.Service<RefusedCopies>();
        if (!refused.logged)
            Log::Error("scene \"" + scene.name() + "\": a copy of template \"" + name_ +
                       "\" is not made: the scene holds " + std::to_string(scene.objects().size()) +
                       " objects, the most it may (" + std::to_string(kMaxSceneObjects) + "); no more copies are made");
        refused.logged = true;
        if (!refused.standIn) {
            GameObject& standIn = scene.CreateObject("(copy not made)");
            standIn.SetActive(false);
            refused.standIn = Ref<GameObject>(&standIn);
        }
        return *refused.standIn;
    }
    scene.BeginBuild();
    std::vector<GameObject*> made = content_->Build(scene, objects_, parent);
    GameObject& root = *made.front();
    // Done after Build because it replaces the position and rotation that Build set from the
    // root's entry.
    if (parent) {
        root.transform().SetLocalPosition(position);
        root.transform().SetLocalRotation(rotation);
    } else {
        root.transform().SetPosition(position);
        root.transform().SetRotation(rotation);
    }
    scene.EndBuild(made);
    return root;
}

}  // namespace engine

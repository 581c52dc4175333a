#pragma once
// The game's content on disk: the build list, scene files, object templates
// and sound clips. Loading checks a whole file before anything is made; every
// problem is reported with the file, the object and the field it concerns,
// and a file with problems makes nothing.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/codecs.h"
#include "engine/core/math.h"

namespace engine {

class Engine;
class Scene;
class Transform;
class TypeRegistry;
using Json = nlohmann::json;

// `name` without `ext` at its end, when it has it.
std::string StripExtension(const std::string& name, const std::string& ext);
// A content name must stay inside its folder: no separators, no "..", not empty.
bool SafeName(const std::string& name);

// A stored object tree (content/templates/NAME.json) from which copies are made.
class Template {
public:
    const std::string& name() const { return name_; }
    const std::string& file() const { return file_; }
    // Registered types of every component in the tree (templates inside included).
    const std::vector<std::string>& types() const { return types_; }
    // A scene holds at most this many objects when a copy is asked for (a level has a
    // couple of hundred): past it nothing more is made, so copies that make copies do
    // not fill the memory and stall every frame.
    static constexpr size_t kMaxSceneObjects = 4096;
    // Makes a copy in `scene`; its root at `position` and `rotation` (world,
    // or local to `parent`). The copy wakes as a scene's objects do. In a scene of
    // kMaxSceneObjects objects, logs an error (once) and returns the scene's one
    // inactive, empty stand-in instead.
    GameObject& Instantiate(Scene& scene, Vec3 position, Quat rotation, Transform* parent = nullptr) const;
    GameObject& Instantiate(Scene& scene) const;

private:
    friend class Content;
    Content* content_ = nullptr;
    std::string name_, file_;
    Json objects_;
    std::vector<std::string> types_;
};

class Content {
public:
    Content(std::string dir, const TypeRegistry& registry);

    const std::string& dir() const { return dir_; }
    const TypeRegistry& registry() const { return registry_; }

    // content/build.json: {"scenes": ["Entry", "_Level0", ...]}; index = build index.
    bool LoadBuildList(std::string* error);
    const std::vector<std::string>& scenes() const { return scenes_; }
    int BuildIndexOf(const std::string& name) const;

    // Checks and makes the scene content/scenes/NAME.json; null with the
    // problems in `error` when the file is missing or wrong.
    std::unique_ptr<Scene> LoadScene(Engine& engine, const std::string& name, std::string* error);
    // The same for a document in memory; `file` names it in messages.
    std::unique_ptr<Scene> MakeScene(Engine& engine, const std::string& name, int buildIndex, const Json& doc,
                                     const std::string& file, std::string* error);

    // Templates by file name ("puller" or "puller.json"), checked once and kept.
    TemplateRef GetTemplate(const std::string& name, std::string* error = nullptr);
    // Checks a template that a component field names, within the chain of templates being checked.
    bool CheckTemplateField(const std::string& name, std::string* error, std::vector<std::string>* chain);
    // Registers a template held in memory under `name` (tests, generated content).
    TemplateRef AddTemplate(const std::string& name, const Json& doc, std::string* error = nullptr);
    // Sound clips of content/sounds by name ("win" or "win.wav").
    ClipRef GetClip(const std::string& name, std::string* error = nullptr);
    // Pictures of content/sprites by name ("hand" or "hand.png").
    SpriteRef GetSprite(const std::string& name, std::string* error = nullptr);

    // Makes the objects of a checked list in `scene`, under `parent`; returns them in order.
    std::vector<GameObject*> Build(Scene& scene, const Json& objects, Transform* parent);

private:
    // Problems of an object list; `types` gathers the component types it holds.
    std::vector<std::string> Check(const Json& doc, const std::string& file, std::vector<std::string>& types,
                                   std::vector<std::string>& chain);
    void CheckComponent(const Json& entry, const std::string& where, CheckContext& ctx,
                        std::vector<std::string>& problems, std::vector<std::string>& types);
    TemplateRef LoadTemplate(const std::string& name, std::string* error, std::vector<std::string>& chain);
    void CheckRequirements(const std::vector<std::string>& types, const std::string& file,
                           std::vector<std::string>& problems) const;

    std::string dir_;
    const TypeRegistry& registry_;
    std::vector<std::string> scenes_;
    std::map<std::string, std::shared_ptr<Template>> templates_;
    std::map<std::string, ClipRef> clips_;
    std::map<std::string, SpriteRef> sprites_;
};

}  // namespace engine

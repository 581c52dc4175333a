// A libFuzzer target over every reader of outside input: scenes (which then run
// a few frames), templates, animation clips, the build list, replays (fed frame
// by frame), the settings file and the command line. The first byte of an input
// picks the reader, the rest is the file (or the arguments, one a line). Reader 7
// puts a file of another shape where one of the file readers looks (a named pipe,
// a link to /dev/zero, a folder, a sparse file of gigabytes): each must be refused
// at once, never waited on or read to its end.
//
// Any crash, sanitizer report or uncaught exception is a fault: every reader
// must refuse bad input with a message. See tests/fuzz/README.md.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/runner.h"
#include "engine/anim/clip.h"
#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/core/json_file.h"
#include "engine/core/log.h"
#include "engine/core/replay.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/graphics/graphics_types.h"
#include "game/register.h"
#include "particles/components/solver_components.h"

namespace {

enum Reader : uint8_t {
    kScene,
    kTemplate,
    kClip,
    kBuildList,
    kReplay,
    kSettings,
    kArguments,
    kFileShape,
    kReaderCount
};

// Frames a scene that loads is run for: enough to wake, start and step everything once.
constexpr int kSceneFrames = 8;
// A replay is fed at most this many frames.
constexpr int64_t kReplayFrames = 2000;

// Made once and never destroyed: the process ends with it alive, so no exit-time
// destructor order (the handle table's static) comes into play.
engine::Engine& Host() {
    static engine::Engine* engine = [] {
        engine::EngineConfig config;
        config.contentDir = app::DefaultContentDir();
        auto* e = new engine::Engine(config);
        engine::RegisterGraphicsTypes(e->registry());
        engine::RegisterParticleTypes(e->registry());
        game::RegisterGameTypes(e->registry());
        std::string error;
        e->content().LoadBuildList(&error);
        return e;
    }();
    return *engine;
}

const std::filesystem::path& Scratch() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("tether-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// FUZZ_VERBOSE=1 prints why each input was refused (to see what a seed reaches).
void Say(const std::string& what) {
    static const bool verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "%s\n", what.c_str());
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void RunScene(const std::string& text) {
    engine::Engine& e = Host();
    nlohmann::json doc;
    std::string error;
    if (!engine::ParseJsonText(text, doc, &error, "fuzz scene")) return Say(error);
    if (e.LoadSceneFromJson("Fuzz", doc)) {
        for (int i = 0; i < kSceneFrames; ++i) e.Frame(1.0f / 60.0f);
        Say("scene ran " + std::to_string(kSceneFrames) + " frames");
    } else {
        Say(e.loadError());
    }
    e.UnloadScene();
}

void RunTemplate(const std::string& text) {
    engine::Engine& e = Host();
    nlohmann::json doc;
    std::string error;
    if (!engine::ParseJsonText(text, doc, &error, "fuzz template")) return;
    engine::TemplateRef t = e.content().AddTemplate("fuzz_template", doc, &error);
    if (!t) return Say(error);
    if (e.LoadSceneFromJson("FuzzTemplate", {{"objects", nlohmann::json::array()}})) {
        t->Instantiate(*e.activeScene());
        for (int i = 0; i < 2; ++i) e.Frame(1.0f / 60.0f);
    }
    e.UnloadScene();
}

void RunClip(const std::string& text) {
    nlohmann::json doc;
    std::string error;
    if (!engine::ParseJsonText(text, doc, &error, "fuzz clip")) return;
    if (auto clip = engine::AnimationClip::FromJson(doc, "fuzz", "fuzz clip", &error))
        for (const auto& track : clip->tracks)
            for (int i = -2; i <= 66; ++i) {  // a little before the start to a little past the end
                float t = clip->length * float(i) / 64.0f;
                track.PositionAt(t);
                track.RotationAt(t);
            }
}

void RunBuildList(const std::string& text) {
    WriteFile(Scratch() / "build.json", text);
    engine::Content content(Scratch().string(), Host().registry());
    std::string error;
    content.LoadBuildList(&error);
}

void RunReplay(const std::string& text) {
    engine::Engine& e = Host();
    nlohmann::json doc;
    std::string error;
    if (!engine::ParseJsonText(text, doc, &error, "fuzz replay")) return;
    engine::Replay replay;
    if (!replay.LoadJson(doc, "fuzz replay", &error)) return Say(error);
    // Every named element is "shown" somewhere, so UI events play on (the input layer is what is fuzzed).
    replay.SetUiLocator([](engine::Scene&, const std::string& name) -> std::optional<engine::Vec2> {
        if (name.size() % 7 == 3) return std::nullopt;
        return engine::Vec2(static_cast<float>(name.size() * 37 % 1080), static_cast<float>(name.size() * 53 % 1920));
    });
    if (!e.LoadSceneFromJson("FuzzReplay", {{"objects", nlohmann::json::array()}})) return;
    const int64_t last = std::min(replay.lastFrame() + 1, kReplayFrames);
    for (int64_t frame = 1; frame <= last; ++frame) {
        if (!replay.Feed(frame, e.activeScene(), e.input(), &error)) {
            Say(error);
            break;
        }
        e.input().BeginFrame();
    }
    e.UnloadScene();
}

void RunSettings(const std::string& text) {
    const auto dir = Scratch() / "data";
    std::filesystem::create_directories(dir);
    WriteFile(dir / "settings.json", text);
    engine::Settings settings(dir.string());
    settings.GetInt("levelNumber", 0);
    settings.SetInt("levelNumber", 1);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void RunArguments(const std::string& text) {
    std::vector<std::string> args{"tether"};
    size_t start = 0;
    while (start <= text.size() && args.size() < 64) {
        const size_t end = std::min(text.find('\n', start), text.size());
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // The messages (and --help) go nowhere: the fuzzer's own log stays readable.
    std::ostringstream sink;
    std::streambuf* err = std::cerr.rdbuf(sink.rdbuf());
    std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
    app::Options options;
    app::ParseOptions(static_cast<int>(argv.size()), argv.data(), options);
    std::cerr.rdbuf(err);
    std::cout.rdbuf(out);
}

// The second byte picks the shape, the third the reader that meets it.
void RunFileShape(const std::string& text) {
    if (text.size() < 2) return;
    const auto root = Scratch() / "shapes";
    for (const char* sub : {"scenes", "templates", "clips", "data"}) std::filesystem::create_directories(root / sub);
    const std::filesystem::path targets[] = {root / "scenes/Shape.json", root / "templates/shape.json",
                                             root / "clips/shape.json",  root / "build.json",
                                             root / "replay.json",       root / "data/settings.json"};
    const size_t which = static_cast<uint8_t>(text[1]) % std::size(targets);
    const std::filesystem::path& path = targets[which];
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    switch (static_cast<uint8_t>(text[0]) % 4) {
    case 0:
        ::mkfifo(path.c_str(), 0600);
        break;
    case 1:
        std::filesystem::create_symlink("/dev/zero", path, ec);
        break;
    case 2:
        std::filesystem::create_directories(path, ec);
        break;
    default:
        WriteFile(path, "");
        std::filesystem::resize_file(path, 2ull << 30, ec);  // sparse
        break;
    }
    engine::Content content(root.string(), Host().registry());
    std::string error;
    bool read = false;
    switch (which) {
    case 0:
        read = content.LoadScene(Host(), "Shape", &error) != nullptr;
        break;
    case 1:
        read = content.GetTemplate("shape", &error) != nullptr;
        break;
    case 2:
        read = engine::LoadAnimationClip(content, "shape", &error) != nullptr;
        break;
    case 3:
        read = content.LoadBuildList(&error);
        break;
    case 4: {
        engine::Replay replay;
        read = replay.LoadFile(path.string(), &error);
        break;
    }
    default: {
        engine::Settings settings((root / "data").string());
        read = settings.HasKey("levelNumber");
        error = "settings read as empty";
        break;
    }
    }
    // Nothing of these shapes reads as content: reaching here with one read is a fault too.
    if (read) std::abort();
    Say(error);
    std::filesystem::remove_all(root, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const auto reader = static_cast<Reader>(data[0] % kReaderCount);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (reader) {
    case kScene:
        RunScene(text);
        break;
    case kTemplate:
        RunTemplate(text);
        break;
    case kClip:
        RunClip(text);
        break;
    case kBuildList:
        RunBuildList(text);
        break;
    case kReplay:
        RunReplay(text);
        break;
    case kSettings:
        RunSettings(text);
        break;
    case kArguments:
        RunArguments(text);
        break;
    case kFileShape:
        RunFileShape(text);
        break;
    default:
        break;
    }
    engine::Log::Clear();
    return 0;
}

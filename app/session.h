#pragma once
// One run of the game, shared by the headless runner and the window: the
// engine with every component type registered, the trace, the replay, the
// first scene, the frame limit, and the outcome that the summary line reports.

#include <memory>
#include <optional>
#include <string>

#include "app/runner.h"
#include "engine/core/engine.h"
#include "engine/core/replay.h"

namespace engine {
class AudioOutput;
}

namespace app {

// The platform's audio output: an SDL device on the desktop, Web Audio in the browser.
std::unique_ptr<engine::AudioOutput> MakePlatformAudio();

class Session {
public:
    // `defaultLimit`: frames to run when the options give no --frames (0: no limit).
    Session(const Options& options, int64_t defaultLimit);
    ~Session();

    engine::Engine& engine() { return *engine_; }
    // Opens the trace, reads the build list and the replay, loads the first scene;
    // false when the run cannot start (the reason is in the result).
    bool Start();
    // Runs one frame of `dt` seconds; false once the run is over (limit, --until-end, failure).
    bool Frame(float dt);
    // Stops the run with status 2 and this reason.
    void Fail(const std::string& error);
    // What happened, with the final scene and stored level number.
    RunResult Finish();

private:
    Options options_;
    int64_t limit_ = 0;
    std::unique_ptr<engine::Engine> engine_;
    engine::Replay replay_;
    std::string replayError_;
    std::optional<double> endedAt_;
    RunResult result_;
    bool failed_ = false;
    int userSink_ = 0;
};

}  // namespace app

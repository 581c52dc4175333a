/*
 * Runs coroutines on a behaviour and checks when each kind of wait resumes, what a suspended
 * routine keeps alive, and what ends a routine. Make puts a Runner into the empty scene that SetUp
 * loads, and the Runner launches the test's lambda from Start once the engine runs frames. The
 * lambdas note their progress in one shared list, which SetUp empties and the tests compare
 * afterwards.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/routine.h"
#include "support/test_engine.h"

namespace {

std::vector<std::string> steps;

class Runner : public engine::Behaviour {
public:
    // Keeps the lambda as long as the Runner lives. A lambda coroutine reaches its captures
    // through the closure object, not its own frame, so the closure must outlive the routine.
    std::function<engine::Routine(Runner&)> body;
    void Start() override {
        if (body) StartCoroutine(body(*this));
    }
};

class RoutineTest : public testing::Test {
protected:
    void SetUp() override {
        steps.clear();
        scene = &e.Load({{"objects", nlohmann::json::array()}});
    }
    Runner& Make(std::function<engine::Routine(Runner&)> body) {
        auto& r = scene->CreateObject("runner").AddComponent<Runner>();
        // Set after AddComponent has returned, which works because Start runs later, in the first
        // frame; a Start inside AddComponent would find no body and launch nothing.
        r.body = std::move(body);
        return r;
    }
    int64_t Frame() { return e->time().frameCount; }
    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
};

TEST_F(RoutineTest, WaitsResumeAtTheirMoments) {
    Make([this](Runner&) -> engine::Routine {
        steps.push_back("begin@" + std::to_string(Frame()));
        co_await engine::NextFrame();
        steps.push_back("next@" + std::to_string(Frame()));
        // This wait begins in frame 2 and 0.5 s is 30 frames, hence frame 32; EndOfFrame then
        // resumes within that same frame.
        co_await engine::WaitForSeconds(0.5);
        steps.push_back("seconds@" + std::to_string(Frame()));
        co_await engine::EndOfFrame();
        steps.push_back("end@" + std::to_string(Frame()));
    });
    e.Run(40);
    // Started in frame 1; 0.5 s later at 60 frames per second is frame 32.
    EXPECT_EQ(steps, (std::vector<std::string>{"begin@1", "next@2", "seconds@32", "end@32"}));
}

// A routine destroyed while it waits frees what its wait holds exactly once (the sanitizer
// build reports a second free), whichever wait it was.
TEST_F(RoutineTest, ARoutineStoppedWhileWaitingFreesItsWaitOnce) {
    auto state = std::make_shared<int>(7);
    Make([state](Runner&) -> engine::Routine {
        // Shorter than one frame of 1/60 s, so three frames are enough to get past this wait and
        // leave the routine suspended in the next.
        co_await engine::WaitForSeconds(0.01);
        auto never = engine::WaitUntil([state] { return *state == 0; });
        co_await never;
    });
    e.Run(3);
    EXPECT_EQ(state.use_count(), 3);  // ours, the routine's capture and the wait's condition
    e->UnloadScene();
    EXPECT_EQ(state.use_count(), 1);
}

TEST_F(RoutineTest, ConditionAndAwaitedRoutine) {
    bool flag = false;
    Make([&](Runner& self) -> engine::Routine {
        auto flagSet = engine::WaitUntil([&] { return flag; });
        co_await flagSet;
        steps.push_back("flag");
        // This lambda is a temporary, gone after the statement while its routine runs on for
        // frames. That works only because it captures nothing.
        auto inner = self.StartCoroutine([]() -> engine::Routine {
            co_await engine::NextFrame();
            co_await engine::NextFrame();
            steps.push_back("inner done");
        }());
        co_await inner;
        steps.push_back("outer done");
    });
    e.Run(3);
    EXPECT_TRUE(steps.empty());
    flag = true;
    e.Run(5);
    EXPECT_EQ(steps, (std::vector<std::string>{"flag", "inner done", "outer done"}));
}

TEST_F(RoutineTest, DisablingTheOwnerEndsItsRoutines) {
    Runner& r = Make([](Runner&) -> engine::Routine {
        for (;;) {
            co_await engine::NextFrame();
            steps.push_back("tick");
        }
    });
    e.Run(3);
    const size_t ticks = steps.size();
    EXPECT_GT(ticks, 0u);
    r.SetEnabled(false);
    r.SetEnabled(true);  // enabling again does not revive the routine
    e.Run(3);
    EXPECT_EQ(steps.size(), ticks);
    EXPECT_EQ(scene->routines().Count(), 0u);
}

TEST_F(RoutineTest, ARoutineMayDisableItsOwnBehaviour) {
    Make([](Runner& self) -> engine::Routine {
        // Waiting first makes the disable come from inside a resumed routine, whose frame must not
        // be destroyed while it is still executing.
        co_await engine::NextFrame();
        self.SetEnabled(false);
        steps.push_back("after disable");  // the routine ends at its next wait
        co_await engine::NextFrame();
        steps.push_back("never");
    });
    e.Run(5);
    EXPECT_EQ(steps, (std::vector<std::string>{"after disable"}));
}

TEST_F(RoutineTest, AnErrorInARoutineIsLoggedAndEndsOnlyThatRoutine) {
    Make([](Runner&) -> engine::Routine {
        co_await engine::NextFrame();
        throw std::runtime_error("boom");
    });
    e.Run(3);
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Error), 1u);
    EXPECT_EQ(scene->routines().Count(), 0u);
}

}  // namespace

namespace {

TEST_F(RoutineTest, StopCoroutineEndsOnlyThatRoutine) {
    engine::RoutineHandle first, second;
    // An empty function makes Start skip its launch, so the two routines below are the only ones.
    Runner& r = Make(nullptr);
    e.Run(1);
    first = r.StartCoroutine([]() -> engine::Routine {
        co_await engine::WaitForSeconds(0.1);
        steps.push_back("first");
    }());
    second = r.StartCoroutine([]() -> engine::Routine {
        co_await engine::WaitForSeconds(0.1);
        steps.push_back("second");
    }());
    r.StopCoroutine(first);
    EXPECT_TRUE(first.Done());
    e.RunFor(0.2);
    EXPECT_EQ(steps, (std::vector<std::string>{"second"}));
    EXPECT_TRUE(second.Done());
}

}  // namespace

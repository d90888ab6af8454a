#pragma once
// The validator's shared vocabulary: the options of one run, what one scenario
// reports, and the session every scenario runs in (the loaded module, the
// headless GL display and the parameter table read from the module).

#include "programs/kit/HeadlessGL.h"
#include "programs/kit/Module.h"
#include "programs/validate/ParamTable.h"

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace validate {

struct Options {
    std::string modulePath;
    int level = 5;
    std::uint64_t seed = 1;
    int frames = 0;  // 0: the level's own frame counts
    int width = 128; // base frame size of the frame scenarios
    int height = 72;
    std::string reportPath;
    std::vector<std::string> only;
    int allowKeptObjects = 0; // GL objects the module documents as kept process-wide
    int recoveryFrames = 60;  // frames a module gets to match a fresh instance again
    bool rawOutput = false;   // the module writes data, not a premultiplied picture: only finiteness is checked
    std::vector<std::string> environment; // NAME=VALUE settings for the module's process (--env)
    // Two fresh instances fed the same frames draw the same pictures (found by
    // the host-driven scenario); without it comparisons between instances
    // mean nothing and are left out.
    bool hostDriven = true;
};

// What one scenario found. `fail` records a failure line; the scenario keeps
// going (so the figures stay complete) but only the first few lines print.
class ScenarioResult {
public:
    std::string name;
    bool skipped = false;
    std::string skipReason;
    long frames = 0;
    long checks = 0;
    std::vector<std::string> failures;
    std::vector<std::string> notes; // worth a look, not a failure
    std::vector<std::pair<std::string, double>> figures;

    bool passed() const { return failures.empty(); }
    void fail(const std::string& line) { failures.push_back(line); }
    // One check; records `line` as a failure when `ok` is false.
    bool check(bool ok, const std::string& line)
    {
        ++checks;
        if (!ok)
            fail(line);
        return ok;
    }
    void note(const std::string& line) { notes.push_back(line); }
    void figure(const std::string& key, double value) { figures.emplace_back(key, value); }
    // Stops long loops once enough has gone wrong to show the fault.
    bool tooManyFailures() const { return failures.size() >= 20; }
};

class Session {
public:
    Options options;
    hostkit::Module module;
    hostkit::HeadlessGL gl;
    ParamTable params;

    // A generator for one scenario: the same seed and scenario name always
    // give the same sequence, whatever else runs.
    std::mt19937_64 rng(const std::string& scenario) const;

    // Loop lengths grow with the level; --frames replaces the frame count.
    int frames(int perLevel) const { return options.frames > 0 ? options.frames : perLevel * options.level; }
    // "scenario X, frame N, seed S": what a failure line starts with.
    std::string where(const std::string& scenario, long frame) const;
    // Whether pictures of two instances can be compared; when not, notes once
    // in `r` which comparison is left out.
    bool comparesPictures(ScenarioResult& r, const std::string& what) const;
};

using ScenarioFunction = void (*)(Session&, ScenarioResult&);

struct Scenario {
    const char* name;
    int minimumLevel;
    const char* summary;
    ScenarioFunction run;
    bool comparesInstances = false; // needs a module whose picture depends only on what the host sends
};

// The scenario that finds out whether the module is host-driven; it runs
// before any scenario that compares instances.
constexpr const char* kHostDrivenScenario = "host-driven";

const std::vector<Scenario>& scenarios();

// The scenario functions, one file each.
void runIdentity(Session&, ScenarioResult&);
void runHostDriven(Session&, ScenarioResult&);
void runLifecycle(Session&, ScenarioResult&);
void runParamFuzz(Session&, ScenarioResult&);
void runBadFrames(Session&, ScenarioResult&);
void runResizeStorm(Session&, ScenarioResult&);
void runHostileState(Session&, ScenarioResult&);
void runContexts(Session&, ScenarioResult&);
void runSoak(Session&, ScenarioResult&);
void runDraws(Session&, ScenarioResult&);
void runDebugOutput(Session&, ScenarioResult&);

} // namespace validate

#pragma once
// Checks shared by the frame scenarios: one frame's reply, GL errors and
// host state; the soundness of its picture; and recovery, where an instance
// that went through something bad must draw what a fresh one draws.

#include "programs/validate/Frames.h"
#include "programs/validate/Validator.h"

#include <string>
#include <vector>

namespace validate {

enum class Expect { Success, Failure, Either };

// Reply, GL errors and host state of one frame; true when all is well.
bool checkOutcome(ScenarioResult& r, const std::string& where, const FrameReport& outcome, Expect expect,
                  const std::string& context = {});

// Reads the output back and checks every pixel is finite, premultiplied and
// has alpha in 0..1 (only finite with --raw-output); returns the values read.
std::vector<float> checkOutput(const Session& s, ScenarioResult& r, const std::string& where, const FrameDriver& driver,
                               const std::string& context = {});

struct Recovery {
    bool recovered = false;
    int framesToMatch = -1; // first frame from which the instance was back (see checkRecovery)
    int framesMatched = 0;  // frames from there on where the two pictures matched exactly
    int framesAgeDependent = 0; // frames where two sound instances of different ages differed too
    PictureDifference last;
};

// Whether two pictures count as the same frame of an effect: identical up to
// a rounding-size slack.
bool matches(const PictureDifference& d);

// The recovery window runs at a slow but common host frame rate: a module
// whose filters follow the host's clock forgets in fewer frames, one that
// counts frames is not affected. Each recovery frame spans this many frames
// of the 60 fps clock the scenarios otherwise use.
constexpr int kRecoveryFps = 15;
constexpr int kRecoveryFrameSpan = 60 / kRecoveryFps;

// Sets every parameter of `used` to `parameters` (the defaults when empty),
// starts a fresh instance with the same values, and feeds both the same
// frames from `firstFrame` on (a steady clock): within the session's recovery
// frames the pictures must match. A third, sound instance started a few frames
// before the fresh one is the control: a module whose picture depends on the
// instance's age (random pieces seeded by its own frame count, say) shows it
// there, and frames where even the control differs do not count against the
// used instance. It must match exactly on ten frames after its last
// unexcused difference (the window ends there), so history that stays
// poisoned is never excused. `used` keeps running afterwards.
Recovery checkRecovery(Session& s, ScenarioResult& r, const std::string& scenario, FrameDriver& used, InputClip& clip,
                       long firstFrame, std::vector<ParamValue> parameters = {});

} // namespace validate

// param-fuzz: every frame sets a few random parameters to random values
// (NaN, infinities, -0, denormals, 1e9, exact and just-beyond bounds,
// out-of-range option indices, odd texts) and sends an odd host time or beat
// now and then (a NaN time always on the first frame). Every frame must succeed, leave no GL error and the host's
// state as it was, and draw a finite premultiplied picture. Afterwards, with
// the parameters back at their defaults, the instance must draw what a fresh
// one draws.

#include "programs/validate/Checks.h"

#include <cmath>
#include <limits>
#include <map>

namespace validate {

namespace {

constexpr const char* kName = "param-fuzz";

// The host's clock, now and then doing what clocks should not. `hostTime`
// is the clock the host keeps; the time sent may differ from it.
HostClock oddClock(std::mt19937_64& rng, double& hostTime, std::string& note)
{
    hostTime += 1.0 / 60.0;
    double sent = hostTime;
    HostClock clock;
    clock.barPhase = static_cast<float>(std::fmod(std::fabs(hostTime) / 2.0, 1.0));
    switch (rng() % 24) {
    case 0: hostTime -= 0.5; sent = hostTime; note = "time went back 0.5 s"; break;
    case 1: hostTime += 1e6; sent = hostTime; note = "time jumped 1e6 s"; break;
    case 2: hostTime -= 1.0 / 60.0; sent = hostTime; note = "time repeated"; break;
    case 3: sent = std::numeric_limits<double>::quiet_NaN(); note = "time NaN"; break;
    case 4: sent = std::numeric_limits<double>::infinity(); note = "time +inf"; break;
    case 5: sent = -1e12; note = "time -1e12"; break;
    case 6: clock.bpm = std::numeric_limits<float>::quiet_NaN(); note = "bpm NaN"; break;
    case 7: clock.bpm = 0.0f; note = "bpm 0"; break;
    case 8: clock.bpm = -300.0f; note = "bpm -300"; break;
    case 9: clock.barPhase = std::numeric_limits<float>::quiet_NaN(); note = "bar phase NaN"; break;
    case 10: clock.barPhase = 7.5f; note = "bar phase 7.5"; break;
    case 11: clock.barPhase = -2.0f; note = "bar phase -2"; break;
    default: break;
    }
    clock.seconds = sent;
    return clock;
}

} // namespace

void runParamFuzz(Session& s, ScenarioResult& r)
{
    std::mt19937_64 rng = s.rng(kName);
    const int width = s.options.width;
    const int height = s.options.height;
    const int frames = s.frames(24);
    if (s.params.params.empty()) {
        r.note("the module has no parameters; only time and beat are fuzzed");
    }
    FrameDriver driver(s.module);
    InputClip clip;
    std::string error;
    if (!r.check(driver.start(width, height, error), s.where(kName, 0) + ": " + error))
        return;

    // What the instance has been sent so far, for the failure lines.
    std::map<std::uint32_t, ParamValue> current;
    double hostTime = 0.0;
    long badPictures = 0;
    for (long frame = 0; frame < frames && !r.tooManyFailures(); ++frame) {
        std::vector<ParamValue> changes;
        if (frame % 16 == 15) {
            // Now and then every parameter at once, so bad values meet each other.
            for (const ParamInfo& p : s.params.params) {
                changes.push_back(s.params.hostile(p, rng));
                current[p.index] = changes.back();
            }
        } else if (!s.params.params.empty()) {
            const int changeCount = 1 + static_cast<int>(rng() % 3);
            for (int c = 0; c < changeCount; ++c) {
                const ParamInfo& p = s.params.params[rng() % s.params.params.size()];
                changes.push_back(s.params.hostile(p, rng));
                current[p.index] = changes.back();
            }
        }
        std::string clockNote;
        HostClock clock = oddClock(rng, hostTime, clockNote);
        if (frame == 0) {
            // A host whose clock is not running yet: whatever a module starts
            // from its first time (a capture clock, say) must not stay NaN.
            clock.seconds = std::numeric_limits<double>::quiet_NaN();
            clockNote = "time NaN on the first frame";
        }
        if (!clip.update(width, height, hostTime, error)) {
            r.fail(s.where(kName, frame) + ": input: " + error);
            break;
        }
        const FrameReport outcome = playFrame(driver, changes, clock, clip.descriptor());
        std::vector<ParamValue> sent;
        for (const auto& [index, value] : current)
            sent.push_back(value);
        const std::string context = (clockNote.empty() ? "" : clockNote + "; ") +
                                    "parameters now: " + describe(s.params, sent);
        checkOutcome(r, s.where(kName, frame), outcome, Expect::Success, context);
        const size_t failuresBefore = r.failures.size();
        checkOutput(s, r, s.where(kName, frame), driver, context);
        badPictures += r.failures.size() > failuresBefore ? 1 : 0;
        ++r.frames;
    }
    r.figure("unsound pictures", static_cast<double>(badPictures));

    const Recovery recovery = checkRecovery(s, r, kName, driver, clip, frames + 1);
    r.figure("frames to recover", recovery.framesToMatch);
    r.figure("difference after recovery", recovery.last.maxAbs);
    r.figure("recovery frames excused by age", recovery.framesAgeDependent);
    driver.stop();
    clip.release();
}

} // namespace validate

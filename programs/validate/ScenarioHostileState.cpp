// hostile-state: for each kind of drawing state hosts leave set (and all of
// them at once), a fresh instance renders under it in lock step with a fresh
// instance under a default-state host. The pictures must be identical, and
// the host's state must come back exactly as it was left, with no GL error.
// Done with the default parameters and again with a random in-range set, so
// more of the module's drawing paths run.

#include "programs/validate/Checks.h"
#include "programs/validate/HostileStates.h"

namespace validate {

namespace {

constexpr const char* kName = "hostile-state";
constexpr int kFramesPerState = 2;

} // namespace

void runHostileState(Session& s, ScenarioResult& r)
{
    std::mt19937_64 rng = s.rng(kName);
    const int width = s.options.width;
    const int height = s.options.height;
    std::string error;
    HostObjects objects;
    if (!r.check(objects.create(error), kName + std::string(": ") + error))
        return;

    std::vector<std::vector<ParamValue>> parameterSets = {{}};
    if (s.options.level >= 2 && !s.params.params.empty())
        parameterSets.push_back(s.params.inRange(rng));

    // Another clip using the effect stays alive throughout, as in a real set:
    // the pairs below then start as fast as instances in a running host do.
    FrameDriver bystander(s.module);
    if (!r.check(bystander.start(64, 36, error), kName + std::string(": ") + error))
        return;
    InputClip clip;
    long frame = 0;
    int statesDiffering = 0;
    int statesNotRestored = 0;
    std::string differingNames, notRestoredNames;
    for (const std::vector<ParamValue>& parameters : parameterSets) {
        const std::string paramText = parameters.empty() ? "defaults" : describe(s.params, parameters);
        for (const HostileState& state : hostileStates()) {
            const auto format = hostkit::OutputFramebuffer::Format::RGBA32F;
            FrameDriver reference(s.module, format, true), hostile(s.module, format, true);
            if (!r.check(reference.start(width, height, error) && hostile.start(width, height, error),
                         s.where(kName, frame) + ": " + error))
                break;
            bool differed = false, notRestored = false;
            for (int k = 0; k < kFramesPerState; ++k, ++frame) {
                const HostClock clock = HostClock::steady(k);
                if (!clip.update(width, height, clock.seconds, error)) {
                    r.fail(s.where(kName, frame) + ": input: " + error);
                    break;
                }
                const std::vector<ParamValue> changes = k == 0 ? parameters : std::vector<ParamValue>{};
                hostkit::HostConduct conduct;
                conduct.leaveState = [&] { state.apply(objects); };
                conduct.resetState = resetHostState;
                const FrameReport a = playFrame(reference, changes, clock, clip.descriptor());
                const FrameReport b = playFrame(hostile, changes, clock, clip.descriptor(), conduct);
                const std::string context = "host state: " + state.name + "; parameters: " + paramText;
                checkOutcome(r, s.where(kName, frame) + " (default host)", a, Expect::Success);
                const size_t before = r.failures.size();
                checkOutcome(r, s.where(kName, frame), b, Expect::Success, context);
                notRestored = notRestored || r.failures.size() > before;
                const PictureDifference d =
                    comparePictures(hostile.readFloat(), reference.readFloat(), width, height);
                if (!d.identical() && !differed &&
                    s.comparesPictures(r, "the pictures under hostile host state against a default-state host's")) {
                    r.fail(s.where(kName, frame) + ": the picture differs from a default-state host's: " +
                           d.summary() + " [" + context + "]");
                    differed = true;
                }
                ++r.checks;
                r.frames += 2;
            }
            statesDiffering += differed ? 1 : 0;
            statesNotRestored += notRestored ? 1 : 0;
            if (differed && differingNames.find(state.name) == std::string::npos)
                differingNames += (differingNames.empty() ? "" : ", ") + state.name;
            if (notRestored && notRestoredNames.find(state.name) == std::string::npos)
                notRestoredNames += (notRestoredNames.empty() ? "" : ", ") + state.name;
            reference.stop();
            hostile.stop();
        }
    }
    // The overview first: the per-frame lines that follow carry the detail.
    if (!notRestoredNames.empty())
        r.failures.insert(r.failures.begin(), std::string(kName) + ": host state not put back under: " +
                                                  notRestoredNames);
    if (!differingNames.empty())
        r.failures.insert(r.failures.begin(), std::string(kName) + ": the picture differs under: " + differingNames);
    r.figure("states", static_cast<double>(hostileStates().size() * parameterSets.size()));
    r.figure("pictures differing", statesDiffering);
    r.figure("states not restored", statesNotRestored);
    clip.release();
    objects.release();
    bystander.stop();
}

} // namespace validate

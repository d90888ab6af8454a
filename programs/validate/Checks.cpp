/*
 * Checks the validator applies to a module's frames. checkOutcome judges one played frame by its
 * reply, the GL errors pending afterwards and any host state left changed. checkOutput reads the
 * output as floats and judges the picture. checkRecovery plays a used instance beside a fresh one
 * and an older control instance on the same clip and clock, and asks whether the used one comes to
 * match the fresh one.
 */
#include "programs/validate/Checks.h"

#include "programs/kit/HostValues.h"

#include <cmath>

namespace validate {

// Each r.check runs even after an earlier one failed, because it sits to the right of &= and is
// always evaluated, so one frame records every problem; the result is false if any check failed.
bool checkOutcome(ScenarioResult& r, const std::string& where, const FrameReport& outcome, Expect expect,
                  const std::string& context)
{
    const std::string tail = context.empty() ? "" : " [" + context + "]";
    bool ok = true;
    if (expect == Expect::Success)
        ok &= r.check(outcome.reply.succeeded(), where + ": process frame (code 17) did not succeed" + tail);
    else if (expect == Expect::Failure)
        ok &= r.check(outcome.reply.failed(), where + ": process frame (code 17) did not fail" + tail);
    else
        ok &= r.check(outcome.reply.succeeded() || outcome.reply.failed(),
                      where + ": process frame (code 17) answered neither success nor failure" + tail);
    // If the host queued a GL error before the call, that error must still be pending afterwards
    // and must be the only one; if it queued none, nothing may be pending.
    if (outcome.hostQueued.empty())
        ok &= r.check(outcome.glErrors.empty(), where + ": GL errors left behind: " + outcome.glErrors + tail);
    else if (outcome.glErrors.find(outcome.hostQueued) == std::string::npos)
        ok &= r.check(false, where + ": the GL error the host had queued (" + outcome.hostQueued +
                                 ") was taken; pending after the call: " +
                                 (outcome.glErrors.empty() ? "none" : outcome.glErrors) + tail);
    else
        ok &= r.check(outcome.glErrors == outcome.hostQueued,
                      where + ": GL errors left behind beside the host's queued " + outcome.hostQueued + ": " +
                          outcome.glErrors + tail);
    // Trailing newlines are dropped and the remaining ones become ';', so two newline-ended lines
    // turn into one line joined by ';'.
    std::string changes = outcome.stateChanges;
    while (!changes.empty() && changes.back() == '\n')
        changes.pop_back();
    for (char& c : changes)
        if (c == '\n')
            c = ';';
    ok &= r.check(changes.empty(), where + ": host state not put back: " + changes + tail);
    // Errors already pending before the frame are only noted; they do not fail the check.
    if (!outcome.errorsBefore.empty())
        r.note(where + ": GL errors pending before the frame (the validator's own setup): " + outcome.errorsBefore);
    return ok;
}

std::vector<float> checkOutput(const Session& s, ScenarioResult& r, const std::string& where, const FrameDriver& driver,
                               const std::string& context)
{
    std::vector<float> values = driver.readFloat();
    const PictureCheck picture = checkPicture(values, driver.width(), driver.height());
    // Raw output only has to be free of non-finite values; any other output gets the full picture
    // check. The values are returned so the caller does not have to read the output again.
    const bool ok = s.options.rawOutput ? picture.nonFinite == 0 : picture.sound();
    r.check(ok, where + ": output " + picture.summary() + (context.empty() ? "" : " [" + context + "]"));
    return values;
}

// 2/255 ≈ 0.0078 on the float scale, so a difference of two steps matches and a difference of
// three does not.
bool matches(const PictureDifference& d)
{
    // Two 8-bit steps at most anywhere: the same picture up to rounding.
    return d.maxAbs <= 2.0 / 255.0;
}

namespace {

// How many frames older the control is than the fresh instance.
constexpr int kControlLead = 5;
// Exact matches the used instance needs after its last unexcused
// difference; the window ends as soon as it has them.
constexpr int kMatchesNeeded = 10;

} // namespace

// The control plays kControlLead frames before the fresh instance, with k from −5 to −1, and gets
// the parameters on its first frame; used and fresh get them at k = 0. After that all three play
// the same clock and input. A difference between used and fresh is excused when the control, which
// differs from fresh only in age, differs from fresh as well.
Recovery checkRecovery(Session& s, ScenarioResult& r, const std::string& scenario, FrameDriver& used, InputClip& clip,
                       long firstFrame, std::vector<ParamValue> parameters)
{
    Recovery recovery;
    if (!s.comparesPictures(r, "recovery against a fresh instance"))
        return recovery;
    const int width = used.width();
    const int height = used.height();
    if (parameters.empty())
        parameters = s.params.defaults();
    // The clock steps by 1/kRecoveryFps from the time of firstFrame, with negative k giving the
    // control's earlier frames; barPhase is recomputed for each new time.
    const double startTime = HostClock::steady(firstFrame).seconds;
    auto clockAt = [&](int k) {
        HostClock clock = HostClock::steady(0);
        clock.seconds = startTime + static_cast<double>(k) / kRecoveryFps;
        clock.barPhase = hostkit::barPhase(clock.seconds, 120.0f);
        return clock;
    };
    FrameDriver fresh(s.module), control(s.module);
    std::string error;
    if (!r.check(fresh.start(width, height, error) && control.start(width, height, error),
                 scenario + ": recovery: a fresh instance failed: " + error))
        return recovery;
    for (int k = -kControlLead; k < 0; ++k) {
        const HostClock clock = clockAt(k);
        clip.update(width, height, clock.seconds, error);
        checkOutcome(r, s.where(scenario, firstFrame) + " (control instance)",
                     playFrame(control, k == -kControlLead ? parameters : std::vector<ParamValue>{}, clock,
                               clip.descriptor()),
                     Expect::Success);
        ++r.frames;
    }
    // Per frame: 1 matched, 0 excused (the control differed too), -1 differed.
    std::vector<int> verdicts;
    PictureDifference worstControl;
    int matchedSinceDifference = 0;
    for (int k = 0; k < s.options.recoveryFrames; ++k) {
        // Only a label: frames are numbered kRecoveryFrameSpan apart, while the clock advances by
        // one recovery frame.
        const long frame = firstFrame + static_cast<long>(k) * kRecoveryFrameSpan;
        const HostClock clock = clockAt(k);
        if (!clip.update(width, height, clock.seconds, error)) {
            r.fail(scenario + ": input: " + error);
            // A failed input update ends the window, and the verdicts collected so far are still
            // scored.
            break;
        }
        const std::vector<ParamValue> changes = k == 0 ? parameters : std::vector<ParamValue>{};
        checkOutcome(r, s.where(scenario, frame) + " (recovering)", playFrame(used, changes, clock, clip.descriptor()),
                     Expect::Success);
        checkOutcome(r, s.where(scenario, frame) + " (fresh instance)",
                     playFrame(fresh, changes, clock, clip.descriptor()), Expect::Success);
        checkOutcome(r, s.where(scenario, frame) + " (control instance)",
                     playFrame(control, {}, clock, clip.descriptor()), Expect::Success);
        const std::vector<float> freshPicture = fresh.readFloat();
        recovery.last = comparePictures(used.readFloat(), freshPicture, width, height);
        const PictureDifference controlDifference = comparePictures(control.readFloat(), freshPicture, width, height);
        verdicts.push_back(matches(recovery.last) ? 1 : (matches(controlDifference) ? -1 : 0));
        if (!matches(controlDifference) && controlDifference.maxAbs > worstControl.maxAbs)
            worstControl = controlDifference;
        r.frames += 3;
        // A match adds one, an excused frame leaves the count unchanged, and an unexcused
        // difference resets it to 0.
        matchedSinceDifference = verdicts.back() < 0 ? 0 : matchedSinceDifference + verdicts.back();
        if (matchedSinceDifference >= kMatchesNeeded)
            break;
    }
    // Back from the first frame after the last unexcused difference.
    int from = static_cast<int>(verdicts.size());
    // Example: verdicts −1, 1, 1, −1 followed by ten 1s give from = 4, framesMatched = 10,
    // recovered and framesToMatch = 4. With no verdicts at all, from is 0 and nothing is
    // recovered.
    while (from > 0 && verdicts[static_cast<size_t>(from - 1)] >= 0)
        --from;
    for (size_t k = static_cast<size_t>(from); k < verdicts.size(); ++k) {
        recovery.framesMatched += verdicts[k] > 0 ? 1 : 0;
        recovery.framesAgeDependent += verdicts[k] == 0 ? 1 : 0;
    }
    recovery.recovered = recovery.framesMatched >= kMatchesNeeded;
    recovery.framesToMatch = recovery.recovered ? from : -1;
    std::string detail = recovery.last.summary();
    // When the last verdict was an unexcused difference, from equals the verdict count and the
    // detail remains the summary of the last difference.
    if (from < static_cast<int>(verdicts.size()) && recovery.framesMatched < kMatchesNeeded)
        detail = "from frame " + std::to_string(from) + " of the window on it matched on " +
                 std::to_string(recovery.framesMatched) + " frames only; a sound instance of another age differed on " +
                 std::to_string(recovery.framesAgeDependent) + " (worst: " + worstControl.summary() + ")";
    r.check(recovery.recovered,
            s.where(scenario, firstFrame + static_cast<long>(s.options.recoveryFrames) * kRecoveryFrameSpan) +
                ": with the same parameters the instance does not match a fresh one within " +
                std::to_string(s.options.recoveryFrames) + " frames at " + std::to_string(kRecoveryFps) +
                " fps: " + detail);
    fresh.stop();
    control.stop();
    return recovery;
}

} // namespace validate

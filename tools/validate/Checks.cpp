/*
 * Checks the reply, GL errors and host state of one processed frame against an expected outcome,
 * checks the output picture for soundness, and tests whether an instance returns to a fresh
 * instance's output. Every failed check is recorded on the ScenarioResult with a location string
 * and an optional bracketed context. checkRecovery builds on the other two: it runs a used Driver
 * and a new one side by side on the same clock, input and parameters, checks each frame with
 * checkOutcome, and compares their outputs with matches.
 */
#include "tools/validate/Checks.h"

namespace validate {

bool checkOutcome(ScenarioResult& r, const std::string& where, const FrameOutcome& outcome, Expect expect,
                  const std::string& context)
{
    const std::string tail = context.empty() ? "" : " [" + context + "]";
    bool ok = true;
    // Each check is folded into ok with &= rather than returned early, so every problem of the
    // frame is recorded, not just the first.
    if (expect == Expect::Success)
        ok &= r.check(outcome.reply.succeeded(), where + ": process frame (code 17) did not succeed" + tail);
    else if (expect == Expect::Failure)
        ok &= r.check(outcome.reply.failed(), where + ": process frame (code 17) did not fail" + tail);
    else
        ok &= r.check(outcome.reply.succeeded() || outcome.reply.failed(),
                      where + ": process frame (code 17) answered neither success nor failure" + tail);
    ok &= r.check(outcome.glErrors.empty(), where + ": GL errors left behind: " + outcome.glErrors + tail);
    // Trailing newlines are dropped and inner ones become ';', so a multi-line state report fits
    // in a one-line message.
    std::string changes = outcome.stateChanges;
    while (!changes.empty() && changes.back() == '\n')
        changes.pop_back();
    for (char& c : changes)
        if (c == '\n')
            c = ';';
    ok &= r.check(changes.empty(), where + ": host state not put back: " + changes + tail);
    // Errors already pending before the frame are only noted, not failed, because they belong to
    // the validator's own setup.
    if (!outcome.errorsBefore.empty())
        r.note(where + ": GL errors pending before the frame (the validator's own setup): " + outcome.errorsBefore);
    return ok;
}

std::vector<float> checkOutput(ScenarioResult& r, const std::string& where, const Driver& driver,
                               const std::string& context)
{
    std::vector<float> values = driver.readOutput();
    const PictureCheck picture = checkPicture(values, driver.output().width(), driver.output().height());
    r.check(picture.sound(), where + ": output " + picture.summary() + (context.empty() ? "" : " [" + context + "]"));
    return values;
}

bool matches(const PictureDifference& d)
{
    // Two 8-bit steps at most anywhere: the same picture up to rounding.
    return d.maxAbs <= 2.0 / 255.0;
}

Recovery checkRecovery(Session& s, ScenarioResult& r, const std::string& scenario, Driver& used, InputClip& clip,
                       long firstFrame, std::vector<ParamValue> parameters)
{
    Recovery recovery;
    const int width = used.output().width();
    const int height = used.output().height();
    Driver fresh(s.module);
    std::string error;
    // If the fresh instance fails to start, this returns the Recovery as it was
    // default-constructed.
    if (!r.check(fresh.start(width, height, error), scenario + ": recovery: a fresh instance failed: " + error))
        return recovery;
    if (parameters.empty())
        parameters = s.params.defaults();
    for (int k = 0; k < s.options.recoveryFrames; ++k) {
        const long frame = firstFrame + k;
        const FrameClock clock = FrameClock::steady(frame);
        if (!clip.update(width, height, clock.time, error)) {
            r.fail(scenario + ": input: " + error);
            break;
        }
        // Parameters are sent on the first frame only; later frames send an empty change list, so
        // both instances run on whatever the first frame set.
        const std::vector<ParamValue> changes = k == 0 ? parameters : std::vector<ParamValue>{};
        const FrameOutcome a = used.frame(changes, clock, clip.descriptor());
        const FrameOutcome b = fresh.frame(changes, clock, clip.descriptor());
        checkOutcome(r, s.where(scenario, frame) + " (recovering)", a, Expect::Success);
        checkOutcome(r, s.where(scenario, frame) + " (fresh instance)", b, Expect::Success);
        recovery.last = comparePictures(used.readOutput(), fresh.readOutput(), width, height);
        // framesToMatch holds the start of the current run of matching frames, and a mismatch
        // resets it to -1. So recovered needs the last frame to match. Example: matches at k=1,2,
        // a mismatch at 3 and a match at 4 leave framesToMatch at 4.
        if (matches(recovery.last)) {
            if (recovery.framesToMatch < 0)
                recovery.framesToMatch = k;
        } else {
            recovery.framesToMatch = -1;
        }
        // Two frames are counted because each step drives both instances.
        r.frames += 2;
    }
    recovery.recovered = recovery.framesToMatch >= 0;
    r.check(recovery.recovered,
            s.where(scenario, firstFrame + s.options.recoveryFrames - 1) +
                ": with the same parameters the instance does not match a fresh one within " +
                std::to_string(s.options.recoveryFrames) + " frames: " + recovery.last.summary());
    fresh.stop();
    return recovery;
}

} // namespace validate

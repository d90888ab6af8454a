#pragma once
// The frame's clocks: the host time of the frame, the step since the
// previous frame that temporal passes scale by, and the bar count behind the
// beat clock. Plain numbers, no GL.

namespace fx {

class FrameClock {
public:
    // The host time of this frame; a non-finite one counts as the previous.
    void takeHostTime(double hostTime);
    double time() const { return frameTime; }

    // Steps by the time since the previous call, within 1/240 s and 1/15 s.
    // A host time that stands still, goes back or is not a number steps by 1/60.
    void advanceStep(double hostTime);
    // The next step is 1/60 again, as after a first frame.
    void restartStep() { lastStepTime = -1.0; }
    float step() const { return frameStep; }

    // Counts a bar each time the host's bar phase wraps.
    void advanceBars(float barPhase);
    float beatClock(float barPhase) const { return barCount + barPhase; }

private:
    double frameTime = 0.0;
    float frameStep = 1.0f / 60.0f;
    double lastStepTime = -1.0;
    float barCount = 0.0f;
    float lastBarPhase = 0.0f;
};

} // namespace fx

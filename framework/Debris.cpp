// Debris particles. The particle passes are not part of this build yet: the
// "Material" and "Debris" parameters are kept for hosts, and a frame that asks
// for debris renders exactly as one without it.

#include "framework/FXBase.h"

#include <algorithm>
#include <cmath>

bool FXBase::debrisWanted(int& materialNumber) const
{
    const int index = static_cast<int>(std::lround(paramValue("Material", 0.0f)));
    if (index == 0 || paramValue("Debris", 0.0f) <= 0.001f)
        return false;
    materialNumber = std::clamp(index > 1 ? index - 2 : autoMaterial, 0, 9);
    return true;
}

bool FXBase::prepareDebris(int, int) { return false; }

void FXBase::runDebrisPasses(const FrameContext&, int) {}

void FXBase::releaseDebris()
{
    for (auto& pair : debrisState)
        pair.release();
    debrisAtlas.release();
    fx::releasePooledTarget(debrisSource);
    debrisSize = {};
    debrisBroken = false;
}

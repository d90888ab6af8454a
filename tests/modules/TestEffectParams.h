#pragma once
// Parameter indices of the test effect, shared by the module and its tests.

#include <cstdint>

namespace testeffect {

enum Param : std::uint32_t {
    kAmount,      // standard 0.5, group "Look", display name "Amount of goo"
    kMode,        // option "Red" 0, "Green" 1, "Blue" 2; default 1; group "Look"
    kCaption,     // text "hello"
    kImage,       // file "none.png", extensions "png" and "jpg"
    kEnabled,     // boolean, on
    kSteps,       // integer 1.5 (not clamped), range 0..10, long group name
    kShowExtra,   // boolean; setting it shows "Extra" and renames both, raising events
    kExtra,       // standard 0.25, hidden at first
    kCalls,       // text: the instance's call log since GLStart, ';'-separated
    kLiveObjects, // standard: effect objects alive in the module (prototype included)
    kRefuse,      // boolean: Activate and Deactivate fail while on
    kFarewell,    // text: the call log of the instance this module destroyed last, ending in "destroy"
    kParamCount
};

constexpr const char* kLongGroup = "A_Rather_Long_Group_Name";

} // namespace testeffect

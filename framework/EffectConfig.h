#pragma once
// What an effect asks of the framework, named rather than positional: which
// common parameter groups the host sees, the defaults of the person mask,
// and which helper stages the effect's shader reads. The defaults are the
// family's full set, as the slime uses it; a stage nobody reads is neither
// compiled nor run.

namespace fx {

// Defaults of "Scope" and "Mask_Source".
enum class MaskPreset {
    PersonByAlpha, // "Person", keyed by the input's alpha (a keyed performer)
    PersonByLuma,  // "Person", luma keyed (a performer over black)
    FullFrame,     // the whole picture
};

struct EffectConfig {
    // Common parameter groups, added in this order after the effect's own.
    bool motion = true;      // "Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"; the motion pass and reveal
    bool studio3D = false;   // "Studio_3D", for the 3D versions of 2D effects
    bool debris = true;      // "Debris", "Collide", "Ground", "Material"
    bool edgeSmooth = true;  // "Edge_Smooth"
    bool inertia = true;     // "Inertia"
    bool person = true;      // "Scope", "Mask_Source", "Luma_Key"
    bool renderScale = true; // "Render_Scale"

    MaskPreset maskPreset = MaskPreset::PersonByAlpha;
    // Debris material under "Material" "Auto", 0..9 (4 is "Viscous").
    int autoMaterial = 0;

    // Helper stages. Debris and inertia need the body physics, which needs
    // the mask field; configureEffect turns those on for them.
    bool stabiliser = true;  // the stabilised input as frame source
    bool maskField = true;   // maskField, field()
    bool bodyPhysics = true; // physField: bodyVel, inertiaD

    // A range parameter that is the only amount the effect passes to vol3D /
    // vol3DPM, or null. While it is off (at most 0.001), and while the motion
    // reveal is off, the main draw uses a variant of the main program compiled
    // without those looks: the same picture, but a software rasteriser pays for
    // the body of an if on a uniform even when no pixel takes it. Only for
    // effects whose hooks set no uniforms on the main program.
    const char* volumeParam = nullptr;

    // Where the effect draws nothing. When at least 0, the effect promises
    // that its main program writes exactly transparent black at every pixel
    // where the person mask (maskAt) is at most 0 and the mask field's wide
    // blur (field().b) is at most this value, sampled where the pixel's
    // output goes. Its main draw is then shaded only in the tiles that may
    // hold anything else (framework/MainTiles.h). Negative: no such promise.
    float emptyBelowWideBlur = -1.0f;
};

} // namespace fx

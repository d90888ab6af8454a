#pragma once
// A chain of modules as vesk-render and vesk-live host it, in order (the
// keyer, then the slime): each one's output texture is the next one's input.
// Every module is driven through the host kit (load, parameter table,
// instantiate, then per frame time, beat, changed parameters and process
// frame; de-instantiate, de-initialise, unload). A module that cannot be
// loaded, instantiated or run is kept in the list with its failure and
// bypassed: the live picture goes on without it, while vesk-render reads the
// failure and stops.

#include "programs/kit/Host.h"
#include "programs/kit/Module.h"
#include "programs/render/Keyframes.h"
#include "programs/render/ParamTable.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace render {

struct ChainModule {
    std::string path;
    std::string name; // as the module names itself, else the file's name
    std::string stem; // the file's name without folder and extension: "VeskGoo"
    std::string identifier; // the four-character unique identifier, e.g. "VKGO"
    hostkit::Module module;
    std::unique_ptr<hostkit::Host> host;
    ParamTable table;
    std::vector<ffgl::FFUInt32> types;  // FF_TYPE_* per parameter
    std::vector<float> values;          // what the module was last sent (or will be)
    std::vector<std::string> texts;     // text and file parameters
    std::vector<std::string> groups;    // code 50, for headings in the panel
    std::vector<std::optional<Track>> keyed; // keys over time from a settings file
    std::vector<size_t> eventsToRelease;
    bool enabled = true;
    std::string failure; // why it is bypassed; empty while it runs
    std::string warning; // GL errors or state the last frame left behind
    int framesRun = 0;

    bool loaded() const { return module.loaded(); }
    bool running() const { return host && host->instance() && failure.empty(); }
    const ParamInfo& param(size_t i) const { return table.all()[i]; }
    size_t count() const { return table.all().size(); }
};

class ModuleChain {
public:
    ~ModuleChain() { stop(); }

    // Loads one more module at the end of the chain; a failure is recorded
    // in its entry (and returned) rather than refused.
    ChainModule& add(const std::string& path);
    std::vector<std::unique_ptr<ChainModule>>& modules() { return chain; }
    const std::vector<std::unique_ptr<ChainModule>>& modules() const { return chain; }

    // Instantiates every loaded module at the output size; GL current.
    void start(int width, int height);
    // The tempo every module is sent with each frame (code 38).
    void setTempo(float bpm);
    // New output size for all (code 23).
    void resize(int width, int height);
    // De-instantiates, de-initialises and unloads everything; GL current.
    void stop();
    // A bypassed module instantiated afresh with the values it had.
    void retry(ChainModule& entry);

    void setValue(ChainModule& entry, size_t index, float value);
    void setText(ChainModule& entry, size_t index, const std::string& text);
    // An event parameter: 1 on the next frame, back to 0 on the one after.
    void fire(ChainModule& entry, size_t index);
    void resetDefaults(ChainModule& entry);
    // Settings (NAME=VALUE or keys) against this module's table; all or none.
    bool applySettings(ChainModule& entry, const std::vector<std::string>& settings, std::string& error);
    // Every settable parameter as a track: its keys if it has some, else its value.
    std::vector<Track> tracks(const ChainModule& entry) const;

    // One frame through the enabled modules that run. `clipSeconds` picks
    // the value of keyed parameters; `frameSeconds` advances the host clock.
    // Returns the last picture made (the input when no module ran).
    ffgl::TextureDescriptor process(const ffgl::TextureDescriptor& input, double clipSeconds, double frameSeconds);
    // Whether a value was sent since the last call: a paused window runs the
    // chain again only then, so the picture holds still until a change.
    bool takeChanged()
    {
        const bool was = changed;
        changed = false;
        return was;
    }
    void markChanged() { changed = true; }

    // The picture the module made this frame; null when it did not run.
    const hostkit::OutputFramebuffer* outputOf(const ChainModule& entry) const;

private:
    void sendAll(ChainModule& entry);
    std::vector<std::unique_ptr<ChainModule>> chain;
    int outWidth = 0;
    int outHeight = 0;
    float beatsPerMinute = 120.0f;
    bool changed = true;
};

// Messages the modules send through their log callback, newest last (the
// module may call it from any thread).
std::vector<std::string> moduleLog();
void clearModuleLog();

} // namespace render

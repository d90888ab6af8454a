/*
 * Builds and drives the module chain. add loads each module and reads its parameter records into a
 * table plus per-parameter vectors (types, values, texts, groups, keyed), all sharing one index.
 * start or retry gives each healthy entry a host and sends it the stored state. process then walks
 * the entries in order, so each one's output texture becomes the next one's input. An entry that
 * fails keeps its failure text and stays in the list; start skips it and process bypasses it.
 * setValue, setText, fire and retry set the changed flag that takeChanged reports, and a
 * mutex-guarded log collects module messages from any thread.
 */
#include "programs/render/ModuleChain.h"

#include "programs/render/ModuleParams.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace render {

using namespace ffgl;

namespace {

// Guards logLines, because module log callbacks may arrive on any thread.
std::mutex logMutex;
std::vector<std::string> logLines;
// At most 50 lines are kept; the 51st message pushes out the oldest.
constexpr size_t kLogKept = 50;

void onModuleLog(const char* text)
{
    if (!text)
        return;
    std::lock_guard<std::mutex> lock(logMutex);
    // Reads at most 1000 characters of the message, so a message without a terminator is cut off
    // at that bound.
    std::string line(text, strnlen(text, 1000));
    // Strips trailing line breaks so each entry is one line; a message made only of line breaks
    // becomes an empty entry.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    logLines.push_back(line);
    if (logLines.size() > kLogKept)
        logLines.erase(logLines.begin());
}

} // namespace

std::vector<std::string> moduleLog()
{
    std::lock_guard<std::mutex> lock(logMutex);
    // Returns a copy taken under the lock, so the caller can read it while modules keep logging.
    return logLines;
}

void clearModuleLog()
{
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.clear();
}

ChainModule& ModuleChain::add(const std::string& path)
{
    // Each entry is held by unique_ptr, so the returned reference stays valid when later add calls
    // grow the vector.
    chain.push_back(std::make_unique<ChainModule>());
    ChainModule& entry = *chain.back();
    entry.path = path;
    // The name and stem come from the file first, so a module that fails to load still has a name
    // to show; the plug-in's own name replaces the name once its information is read.
    entry.name = std::filesystem::path(path).filename().string();
    entry.stem = std::filesystem::path(path).stem().string();
    std::string error;
    // Each failing step records the reason and returns the entry early; the entry stays in the
    // chain with the remaining fields untouched.
    if (!entry.module.load(path, error)) {
        entry.failure = error;
        return entry;
    }
    entry.module.setLogCallback(onModuleLog);
    const PluginInfoRecord* info = entry.module.info();
    if (!info) {
        entry.failure = "the module answers no plug-in information (code 0)";
        return entry;
    }
    // The name fields are fixed-size arrays, so strnlen bounds the copy by the array size.
    entry.name = std::string(info->PluginName, strnlen(info->PluginName, sizeof info->PluginName));
    entry.identifier = std::string(info->PluginUniqueID, strnlen(info->PluginUniqueID, sizeof info->PluginUniqueID));
    std::vector<hostkit::ParameterRecord> records;
    if (!hostkit::readParameters(entry.module, records, error)) {
        entry.failure = "the module's parameters cannot be read: " + error;
        return entry;
    }
    // The table is built from the same records, so table.all()[i] matches records[i]; values start
    // at each parameter's default from the table.
    entry.table = paramTableOf(records);
    for (size_t i = 0; i < records.size(); ++i) {
        entry.types.push_back(records[i].type);
        entry.values.push_back(entry.table.all()[i].defaultValue);
        entry.texts.push_back(records[i].defaultText);
        entry.groups.push_back(records[i].group);
    }
    // One empty optional per parameter, aligned with the other per-parameter vectors.
    entry.keyed.resize(entry.count());
    return entry;
}

void ModuleChain::sendAll(ChainModule& entry)
{
    for (size_t i = 0; i < entry.count(); ++i) {
        const ParamInfo& p = entry.param(i);
        // Text and file parameters are always sent; numeric ones are sent only when they differ
        // from the default, and Other kinds such as events are never sent.
        if (entry.types[i] == FF_TYPE_TEXT || entry.types[i] == FF_TYPE_FILE)
            entry.host->setText(p.index, entry.texts[i]);
        else if (p.kind != ParamKind::Other && entry.values[i] != p.defaultValue)
            entry.host->setParameter(p.index, entry.values[i]);
    }
}

void ModuleChain::start(int width, int height)
{
    // The size is stored even if no module starts, so a later retry instantiates at the same size.
    outWidth = width;
    outHeight = height;
    for (auto& entry : chain) {
        // Entries that failed to load or already failed are left alone here; retry is the only way
        // back for them.
        if (!entry->loaded() || !entry->failure.empty())
            continue;
        entry->host = std::make_unique<hostkit::Host>(entry->module);
        entry->host->setTempo(beatsPerMinute);
        std::string error;
        if (!entry->host->start(width, height, error)) {
            // The fallback text keeps failure non-empty after a failed start, which keeps
            // running() false and the module bypassed.
            entry->failure = error.empty() ? "instantiate failed" : error;
            continue;
        }
        sendAll(*entry);
    }
}

void ModuleChain::setTempo(float bpm)
{
    // Stored so that hosts created later by start or retry get the current tempo before they
    // start.
    beatsPerMinute = bpm;
    for (auto& entry : chain)
        if (entry->host)
            entry->host->setTempo(bpm);
}

void ModuleChain::resize(int width, int height)
{
    outWidth = width;
    outHeight = height;
    for (auto& entry : chain) {
        if (!entry->running())
            continue;
        std::string error;
        // A failed resize bypasses the module by setting its failure; its host is kept until retry
        // or stop.
        if (entry->host->resize(width, height, error).failed())
            entry->failure = "resize to " + std::to_string(width) + "x" + std::to_string(height) + " failed" +
                             (error.empty() ? std::string() : ": " + error);
    }
}

void ModuleChain::retry(ChainModule& entry)
{
    // Stored values and texts survive the restart, so sendAll restores what the user had set.
    if (!entry.loaded())
        return;
    if (entry.host)
        entry.host->stop();
    entry.failure.clear();
    entry.warning.clear();
    // Set so a paused window draws the module again after its restart.
    changed = true;
    entry.host = std::make_unique<hostkit::Host>(entry.module);
    entry.host->setTempo(beatsPerMinute);
    std::string error;
    if (!entry.host->start(outWidth, outHeight, error)) {
        entry.failure = error.empty() ? "instantiate failed" : error;
        return;
    }
    sendAll(entry);
}

void ModuleChain::stop()
{
    for (auto& entry : chain) {
        if (entry->host)
            entry->host->stop();
        entry->host.reset();
    }
    // Hosts de-initialise before unloading, which releases the prototype.
    for (auto& entry : chain) {
        // The log callback is cleared before unloading.
        if (entry->loaded()) {
            entry->module.deinitialise();
            entry->module.setLogCallback(nullptr);
            entry->module.unload();
        }
    }
    // Emptying the chain makes a second stop, such as the destructor's, do nothing.
    chain.clear();
}

void ModuleChain::setValue(ChainModule& entry, size_t index, float value)
{
    // An out-of-range index or a NaN or infinite value is ignored.
    if (index >= entry.count() || !std::isfinite(value))
        return;
    const ParamInfo& p = entry.param(index);
    // Clamped to the parameter's range: with 0..1, 1.4 becomes 1; an option with 3 labels clamps
    // to 0..2.
    value = std::fmin(std::fmax(value, p.min), p.max);
    // A value set by hand drops the parameter's keys, otherwise process would overwrite it on the
    // next frame.
    entry.keyed[index].reset();
    entry.values[index] = value;
    changed = true;
    // Without an instance the value is only stored; sendAll delivers it when the host starts.
    if (entry.host && entry.host->instance())
        entry.host->setParameter(p.index, value);
}

void ModuleChain::setText(ChainModule& entry, size_t index, const std::string& text)
{
    if (index >= entry.count())
        return;
    entry.texts[index] = text;
    changed = true;
    if (entry.host && entry.host->instance())
        entry.host->setText(entry.param(index).index, text);
}

void ModuleChain::fire(ChainModule& entry, size_t index)
{
    // Needs a live instance. The index is queued so that process sends 0 right after the next
    // frame; values[index] is not touched.
    if (index >= entry.count() || !entry.host || !entry.host->instance())
        return;
    entry.host->setParameter(entry.param(index).index, 1.0f);
    changed = true;
    entry.eventsToRelease.push_back(index);
}

void ModuleChain::resetDefaults(ChainModule& entry)
{
    for (size_t i = 0; i < entry.count(); ++i) {
        const ParamInfo& p = entry.param(i);
        // Goes through setValue, so keys are dropped and values clamped. Text and file defaults
        // are read again from the module, and events and buffers are left alone.
        if (p.kind != ParamKind::Other)
            setValue(entry, i, p.defaultValue);
        else if (entry.types[i] == FF_TYPE_TEXT || entry.types[i] == FF_TYPE_FILE) {
            const char* text = entry.module.parameterDefault(p.index).asText();
            // A null default becomes empty text; at most 4096 characters are read.
            setText(entry, i, text ? std::string(text, strnlen(text, 4096)) : std::string());
        }
    }
}

bool ModuleChain::applySettings(ChainModule& entry, const std::vector<std::string>& settings, std::string& error)
{
    // Every setting is parsed before any is applied, so one bad setting leaves the entry unchanged
    // and error holds its message.
    std::vector<Track> parsed;
    for (const std::string& text : settings) {
        Track track;
        if (!parseSetting(entry.table, text, track, error))
            return false;
        parsed.push_back(track);
    }
    for (const Track& track : parsed) {
        // Recovers the parameter's index by pointer difference, which requires track.param to
        // point into entry.table.all().
        const size_t index = static_cast<size_t>(track.param - entry.table.all().data());
        // setValue clears any keys, so the keys are stored only after it. When two settings name
        // the same parameter, the later one wins.
        setValue(entry, index, track.valueAt(0.0));
        if (track.animated())
            entry.keyed[index] = track;
    }
    return true;
}

std::vector<Track> ModuleChain::tracks(const ChainModule& entry) const
{
    std::vector<Track> all;
    for (size_t i = 0; i < entry.count(); ++i) {
        const ParamInfo& p = entry.param(i);
        // Only settable parameters appear; an unkeyed one becomes a single key at 0s, so its
        // text() is the plain value.
        if (p.kind == ParamKind::Other)
            continue;
        if (entry.keyed[i])
            all.push_back(*entry.keyed[i]);
        else
            all.push_back(Track{&p, {{0.0, entry.values[i]}}});
    }
    return all;
}

ffgl::TextureDescriptor ModuleChain::process(const ffgl::TextureDescriptor& input, double clipSeconds,
                                             double frameSeconds)
{
    TextureDescriptor current = input;
    for (auto& owned : chain) {
        ChainModule& entry = *owned;
        if (!entry.enabled || !entry.running())
            continue;
        for (size_t i = 0; i < entry.count(); ++i) {
            if (!entry.keyed[i])
                continue;
            const float value = entry.keyed[i]->valueAt(clipSeconds);
            // Only keyed values that changed since the last send go to the host; the comparison is
            // exact.
            if (value != entry.values[i]) {
                entry.values[i] = value;
                entry.host->setParameter(entry.param(i).index, value);
            }
        }
        const hostkit::Reply reply = entry.host->frame({current}, frameSeconds);
        // Events are released after the frame whatever its reply, so each fired event is 1 for
        // exactly one frame.
        for (size_t index : entry.eventsToRelease)
            entry.host->setParameter(entry.param(index).index, 0.0f);
        entry.eventsToRelease.clear();
        // A failed module is bypassed from now on. current keeps the previous picture, so the next
        // module gets that as input, and framesRun is not advanced.
        if (reply.failed()) {
            entry.failure = "process frame (code 17) failed on frame " + std::to_string(entry.framesRun) +
                            "; bypassed";
            continue;
        }
        ++entry.framesRun;
        std::string notes = entry.host->lastGLErrors();
        if (!entry.host->lastStateChanges().empty())
            notes += (notes.empty() ? "" : "; ") + std::string("GL state left changed: ") +
                     entry.host->lastStateChanges();
        // The warning is replaced only when this frame left notes, so a frame without notes leaves
        // an earlier warning in place.
        if (!notes.empty())
            entry.warning = notes;
        const hostkit::OutputFramebuffer& out = entry.host->output();
        // The next input takes the module's framebuffer size and texture; the remaining descriptor
        // fields carry over from the input.
        current.Width = static_cast<FFUInt32>(out.width());
        current.Height = static_cast<FFUInt32>(out.height());
        current.HardwareWidth = current.Width;
        current.HardwareHeight = current.Height;
        current.Handle = out.texture();
    }
    return current;
}

const hostkit::OutputFramebuffer* ModuleChain::outputOf(const ChainModule& entry) const
{
    // Null until the module has completed at least one frame, and whenever it is disabled or
    // bypassed.
    return entry.enabled && entry.running() && entry.framesRun > 0 ? &entry.host->output() : nullptr;
}

} // namespace render

/*
 * Keeps one plug-in object's parameter definitions in a vector, in the order they were defined,
 * and answers the host's capability and event questions from them. Each Define call appends
 * through Append, and the setters find an entry by index with a linear search and change it in
 * place. Setters raise event bits on a definition, and GatherEvents drains them into the host's
 * array, clearing each flag it reports.
 */
#include "host/PluginManager.h"

#include <utility>

using namespace ffgl;

CFFGLPluginManager::CFFGLPluginManager(bool supportTopLeftTextureOrientation)
    : topLeftOrientationSupported(supportTopLeftTextureOrientation ? 1 : 0)
{
}

CFFGLPluginManager::~CFFGLPluginManager() = default;

// The returned reference is valid only until the next append, which may reallocate the vector, so
// callers finish with it at once.
ParamDefinition& CFFGLPluginManager::Append(FFUInt32 index, const char* name, FFUInt32 type)
{
    ParamDefinition def;
    def.index = index;
    def.name = name ? name : "";
    def.type = type;
    definitions.push_back(std::move(def));
    return definitions.back();
}

void CFFGLPluginManager::DefineParam(FFUInt32 index, const char* name, FFUInt32 type, float defaultValue)
{
    ParamDefinition& def = Append(index, name, type);
    // Float and text parameters get exactly one unnamed element; bool and file parameters get
    // none.
    def.elements.push_back(ParamElement{});
    if (type == FF_TYPE_STANDARD)
        defaultValue = defaultValue > 1.0f ? 1.0f : (defaultValue < 0.0f ? 0.0f : defaultValue);
    def.defaultValue = defaultValue;
}

void CFFGLPluginManager::DefineTextParam(FFUInt32 index, const char* name, FFUInt32 type, const char* defaultText)
{
    ParamDefinition& def = Append(index, name, type);
    def.elements.push_back(ParamElement{});
    def.defaultText = defaultText ? defaultText : "";
}

void CFFGLPluginManager::DefineBoolParam(FFUInt32 index, const char* name, FFUInt32 type, bool on)
{
    Append(index, name, type).defaultValue = on ? 1.0f : 0.0f;
}

void CFFGLPluginManager::DefineOptionParam(FFUInt32 index, const char* name, FFUInt32 elementCount, float defaultValue)
{
    ParamDefinition& def = Append(index, name, FF_TYPE_OPTION);
    // Creates elementCount unnamed elements with value 0; the default is stored as given.
    def.elements.resize(elementCount);
    def.defaultValue = defaultValue;
}

void CFFGLPluginManager::DefineBufferParam(FFUInt32 index, const char* name, FFUInt32 elementCount, FFUInt32 usage)
{
    ParamDefinition& def = Append(index, name, FF_TYPE_BUFFER);
    def.elements.resize(elementCount);
    def.usage = usage;
}

void CFFGLPluginManager::DefineFileParam(FFUInt32 index, const char* name, std::vector<std::string> extensions,
                                         const char* defaultPath)
{
    ParamDefinition& def = Append(index, name, FF_TYPE_FILE);
    def.fileExtensions = std::move(extensions);
    def.defaultText = defaultPath ? defaultPath : "";
}

const ParamDefinition* CFFGLPluginManager::FindDefinition(FFUInt32 index) const
{
    // Returns the first entry with the index, so a later duplicate is never found by any setter or
    // query.
    for (const ParamDefinition& def : definitions)
        if (def.index == index)
            return &def;
    return nullptr;
}

ParamDefinition* CFFGLPluginManager::FindDefinition(FFUInt32 index)
{
    // Reuses the const search and drops const on its result, which is valid because this object is
    // non-const.
    return const_cast<ParamDefinition*>(static_cast<const CFFGLPluginManager*>(this)->FindDefinition(index));
}

void CFFGLPluginManager::SetElement(FFUInt32 index, FFUInt32 elementIndex, const std::string& name, float value)
{
    ParamDefinition* def = FindDefinition(index);
    // An element index past the end is ignored; the element list never grows here.
    if (!def || elementIndex >= def->elements.size())
        return;
    def->elements[elementIndex].name = name;
    def->elements[elementIndex].value = value;
}

void CFFGLPluginManager::SetElements(FFUInt32 index, std::vector<std::string> names, const std::vector<float>& values,
                                     bool raiseEvent)
{
    ParamDefinition* def = FindDefinition(index);
    // Only option parameters whose name and value counts match are changed.
    if (!def || def->type != FF_TYPE_OPTION || names.size() != values.size())
        return;
    // The list takes the new length, so three names replace five elements with three.
    def->elements.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        def->elements[i].name = std::move(names[i]);
        def->elements[i].value = values[i];
    }
    // The elements flag is raised whenever asked, even if nothing changed.
    if (raiseEvent)
        def->eventFlags |= FF_EVENT_FLAG_ELEMENTS;
}

void CFFGLPluginManager::SetRange(FFUInt32 index, float min, float max)
{
    if (ParamDefinition* def = FindDefinition(index)) {
        def->rangeMin = min;
        def->rangeMax = max;
    }
}

void CFFGLPluginManager::SetVisible(FFUInt32 index, bool visible, bool raiseEvent)
{
    ParamDefinition* def = FindDefinition(index);
    if (!def)
        return;
    // The visibility flag is raised only for an actual change, so repeating the same value adds no
    // event.
    const bool changed = def->visible != visible;
    def->visible = visible;
    if (changed && raiseEvent)
        def->eventFlags |= FF_EVENT_FLAG_VISIBILITY;
}

void CFFGLPluginManager::SetGroup(FFUInt32 index, const std::string& group)
{
    if (ParamDefinition* def = FindDefinition(index))
        def->group = group;
}

void CFFGLPluginManager::SetDisplayName(FFUInt32 index, std::string displayName, bool raiseEvent)
{
    ParamDefinition* def = FindDefinition(index);
    if (!def)
        return;
    // Compared before the move, because the move leaves the argument empty.
    const bool changed = def->displayName != displayName;
    def->displayName = std::move(displayName);
    if (raiseEvent && changed)
        def->eventFlags |= FF_EVENT_FLAG_DISPLAY_NAME;
}

void CFFGLPluginManager::RaiseEvent(FFUInt32 index, FFUInt64 flags)
{
    if (ParamDefinition* def = FindDefinition(index))
        def->eventFlags |= flags;
}

void CFFGLPluginManager::AddSeparator(FFUInt32 index, FFUInt32 elementIndex)
{
    if (ParamDefinition* def = FindDefinition(index))
        def->separators.push_back(elementIndex);
}

FFUInt32 CFFGLPluginManager::GetCapability(FFUInt32 capability) const
{
    switch (capability) {
    case FF_CAP_SET_TIME:
        // No member of this class changes this answer from 1.
        return hostTimeCapability;
    case FF_CAP_MINIMUM_INPUT_FRAMES:
        return static_cast<FFUInt32>(GetMinInputCount());
    case FF_CAP_MAXIMUM_INPUT_FRAMES:
        return static_cast<FFUInt32>(GetMaxInputCount());
    case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION:
        return topLeftOrientationSupported;
    default:
        return 0;
    }
}

FFUInt32 CFFGLPluginManager::CountPendingEvents() const
{
    // Counts definitions with any flag set, not flag bits: one definition holding flags 9 counts
    // once.
    FFUInt32 count = 0;
    for (const ParamDefinition& def : definitions)
        if (def.eventFlags != 0)
            ++count;
    return count;
}

FFUInt32 CFFGLPluginManager::GatherEvents(ParamEventRecord* events, FFUInt32 capacity)
{
    FFUInt32 written = 0;
    for (ParamDefinition& def : definitions) {
        // Stops at capacity before looking at the next entry. With three pending and a capacity of
        // 2, the first two are written and cleared and the third stays for a later call.
        if (written >= capacity)
            break;
        if (def.eventFlags == 0)
            continue;
        // events must have room for capacity entries.
        events[written].parameterNumber = def.index;
        events[written].eventFlags = def.eventFlags;
        def.eventFlags = 0;
        ++written;
    }
    return written;
}

#pragma once
// CFFGLPluginManager: the parameter definitions and capability answers one
// plug-in object shows the host. Every instance, and the prototype, has its
// own. It holds descriptions only; live values belong to the parameter objects.

#include "host/FFGLTypes.h"

#include <string>
#include <vector>

struct ParamElement {
    std::string name;
    float value = 0.0f;
};

struct ParamDefinition {
    ffgl::FFUInt32 index = 0;
    std::string name;
    std::string displayName;
    ffgl::FFUInt32 type = ffgl::FF_TYPE_STANDARD;
    std::vector<ParamElement> elements;
    std::vector<ffgl::FFUInt32> separators;
    ffgl::FFUInt32 usage = ffgl::FF_USAGE_STANDARD;
    bool visible = true;
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    float defaultValue = 0.0f;
    std::string defaultText;
    std::vector<std::string> fileExtensions;
    ffgl::FFUInt64 eventFlags = 0;
    std::string group;
};

class CFFGLPluginManager {
public:
    explicit CFFGLPluginManager(bool supportTopLeftTextureOrientation = false);
    virtual ~CFFGLPluginManager();

    // Definition operations; each appends one entry and none checks for a
    // duplicate index.
    void DefineParam(ffgl::FFUInt32 index, const char* name, ffgl::FFUInt32 type, float defaultValue);
    void DefineTextParam(ffgl::FFUInt32 index, const char* name, ffgl::FFUInt32 type, const char* defaultText);
    void DefineBoolParam(ffgl::FFUInt32 index, const char* name, ffgl::FFUInt32 type, bool on);
    void DefineOptionParam(ffgl::FFUInt32 index, const char* name, ffgl::FFUInt32 elementCount, float defaultValue);
    void DefineBufferParam(ffgl::FFUInt32 index, const char* name, ffgl::FFUInt32 elementCount, ffgl::FFUInt32 usage);
    void DefineFileParam(ffgl::FFUInt32 index, const char* name, std::vector<std::string> extensions,
                         const char* defaultPath);

    // Changes after definition; an unknown index changes nothing.
    void SetElement(ffgl::FFUInt32 index, ffgl::FFUInt32 elementIndex, const std::string& name, float value);
    void SetElements(ffgl::FFUInt32 index, std::vector<std::string> names, const std::vector<float>& values,
                     bool raiseEvent);
    void SetRange(ffgl::FFUInt32 index, float min, float max);
    void SetVisible(ffgl::FFUInt32 index, bool visible, bool raiseEvent);
    void SetGroup(ffgl::FFUInt32 index, const std::string& group);
    void SetDisplayName(ffgl::FFUInt32 index, std::string displayName, bool raiseEvent);
    void RaiseEvent(ffgl::FFUInt32 index, ffgl::FFUInt64 flags);
    void AddSeparator(ffgl::FFUInt32 index, ffgl::FFUInt32 elementIndex);
    void SetMinInputCount(int n) { minInputCount = n; }
    void SetMaxInputCount(int n) { maxInputCount = n; }

    // Queries. A missing index is reported as null.
    size_t GetParamCount() const { return definitions.size(); }
    const ParamDefinition* FindDefinition(ffgl::FFUInt32 index) const;
    ParamDefinition* FindDefinition(ffgl::FFUInt32 index);
    int GetMinInputCount() const { return minInputCount < 0 ? 0 : minInputCount; }
    int GetMaxInputCount() const { return maxInputCount < 0 ? 0 : maxInputCount; }
    ffgl::FFUInt32 GetCapability(ffgl::FFUInt32 capability) const;
    void EnableTopLeftTextureOrientation() { topLeftOrientationEnabled = 1; }
    ffgl::FFUInt32 IsTopLeftTextureOrientationEnabled() const { return topLeftOrientationEnabled; }

    // Pending events: with a null array only counts them; otherwise writes up
    // to `capacity` entries in definition order, clears their flags and
    // returns how many it wrote.
    ffgl::FFUInt32 CountPendingEvents() const;
    ffgl::FFUInt32 GatherEvents(ffgl::ParamEventRecord* events, ffgl::FFUInt32 capacity);

private:
    ParamDefinition& Append(ffgl::FFUInt32 index, const char* name, ffgl::FFUInt32 type);

    std::vector<ParamDefinition> definitions;
    int minInputCount = 0;
    int maxInputCount = 0;
    ffgl::FFUInt32 hostTimeCapability = 1;
    ffgl::FFUInt32 topLeftOrientationSupported;
    ffgl::FFUInt32 topLeftOrientationEnabled = 0;
};

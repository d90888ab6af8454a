#pragma once
// Parameter objects of the quick-start framework. Every host parameter is an
// object with a name, a type number and a current value; richer kinds add a
// range, an option list or a text. Effects keep shared pointers to the ones
// they read; the plug-in core numbers them and turns them into uniforms.

#include "host/FFGLTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace ffglqs {

class Param {
public:
    static std::shared_ptr<Param> Create();
    static std::shared_ptr<Param> Create(std::string name);
    static std::shared_ptr<Param> Create(std::string name, float value);
    static std::shared_ptr<Param> Create(std::string name, ffgl::FFUInt32 type, float value);

    Param(std::string name, ffgl::FFUInt32 type, float value);
    virtual ~Param() = default;

    virtual void Set(float newValue) { value = newValue; }
    virtual float Get() const { return value; }

    const std::string& GetName() const { return name; }
    ffgl::FFUInt32 GetType() const { return type; }

protected:
    float value;
    std::string name;
    ffgl::FFUInt32 type;
};

struct ValueRange {
    float min = 0.0f;
    float max = 1.0f;
};

class ParamRange : public Param {
public:
    static std::shared_ptr<ParamRange> Create(std::string name, float value, ValueRange range);
    static std::shared_ptr<ParamRange> Create(std::string name, int value, ValueRange range);

    ParamRange(std::string name, ffgl::FFUInt32 type, float value, ValueRange range);
    ValueRange GetRange() const { return range; }

    // Keeps the value inside the range; a NaN keeps the previous value.
    void Set(float newValue) override;

private:
    ValueRange range;
};

struct OptionEntry {
    std::string name;
    float value = 0.0f;
};

class ParamOption : public Param {
public:
    using Options = std::vector<OptionEntry>;
    static std::shared_ptr<ParamOption> Create(std::string name, Options options);
    static std::shared_ptr<ParamOption> Create(std::string name, Options options, int defaultIndex);

    ParamOption(std::string name, Options options, int defaultIndex);

    // Selects the option at the truncated index; anything out of range
    // selects the first option with value 0.
    void Set(float newValue) override;

    const Options& GetOptions() const { return options; }
    // The index of the selected option: what every reader of the parameter
    // must go by, whatever fraction the host sent.
    int GetSelectedIndex() const { return selectedIndex; }
    const std::string& GetCurrentOptionName() const { return currentName; }
    float GetCurrentOptionValue() const { return currentValue; }

private:
    void SelectFromValue();

    Options options;
    int selectedIndex = 0;
    std::string currentName;
    float currentValue = 0.0f;
};

class ParamBool : public Param {
public:
    static std::shared_ptr<ParamBool> Create(std::string name);
    static std::shared_ptr<ParamBool> Create(std::string name, bool on);
    ParamBool(std::string name, bool on);
};

class ParamEvent : public Param {
public:
    static std::shared_ptr<ParamEvent> Create(std::string name);
    explicit ParamEvent(std::string name);
};

// Like an event, and cleared again after every processed frame.
class ParamTrigger : public ParamEvent {
public:
    static std::shared_ptr<ParamTrigger> Create(std::string name);
    explicit ParamTrigger(std::string name);
};

class ParamText : public Param {
public:
    static std::shared_ptr<ParamText> Create(std::string name);
    static std::shared_ptr<ParamText> Create(std::string name, std::string text);
    ParamText(std::string name, std::string text, ffgl::FFUInt32 type = ffgl::FF_TYPE_TEXT);

    const std::string& GetText() const { return text; }
    char* GetTextPointer() { return &text[0]; }
    void SetText(const char* newText) { text = newText ? newText : ""; }

private:
    std::string text;
};

class ParamFile : public ParamText {
public:
    static std::shared_ptr<ParamFile> Create(std::string name, std::vector<std::string> extensions,
                                             std::string path);
    ParamFile(std::string name, std::vector<std::string> extensions, std::string path);
    const std::vector<std::string>& GetExtensions() const { return extensions; }

private:
    std::vector<std::string> extensions;
};

class ParamFFT : public Param {
public:
    static std::shared_ptr<ParamFFT> Create(std::string name);
    static std::shared_ptr<ParamFFT> Create(std::string name, size_t binCount);
    ParamFFT(std::string name, size_t binCount);

    std::vector<float>& GetBins() { return bins; }
    const std::vector<float>& GetBins() const { return bins; }

private:
    std::vector<float> bins;
};

} // namespace ffglqs

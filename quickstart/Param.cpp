/*
 * Builds each parameter kind and keeps its stored value within what its readers expect. The static
 * Create overloads only wrap the constructors in shared pointers, filling in defaults such as
 * FF_TYPE_STANDARD, a value of 0 or option index 0. ParamRange::Set clamps into the range and
 * ignores NaN. ParamOption keeps value, selectedIndex, currentName and currentValue in step by
 * passing every change, from the constructor or from Set, through SelectFromValue.
 */
#include "quickstart/Param.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace ffgl;

namespace ffglqs {

Param::Param(std::string paramName, FFUInt32 paramType, float initialValue)
    : value(initialValue), name(std::move(paramName)), type(paramType)
{
}

std::shared_ptr<Param> Param::Create() { return std::make_shared<Param>("", FF_TYPE_STANDARD, 0.0f); }
std::shared_ptr<Param> Param::Create(std::string name)
{
    return std::make_shared<Param>(std::move(name), FF_TYPE_STANDARD, 0.0f);
}
std::shared_ptr<Param> Param::Create(std::string name, float value)
{
    return std::make_shared<Param>(std::move(name), FF_TYPE_STANDARD, value);
}
std::shared_ptr<Param> Param::Create(std::string name, FFUInt32 type, float value)
{
    return std::make_shared<Param>(std::move(name), type, value);
}

ParamRange::ParamRange(std::string paramName, FFUInt32 paramType, float initialValue, ValueRange valueRange)
    : Param(std::move(paramName), paramType, initialValue), range(valueRange)
{
}

void ParamRange::Set(float newValue)
{
    // Values from outside the range would reach shaders and the targets that
    // keep history; a NaN says nothing, so the parameter stays where it was.
    if (std::isnan(newValue))
        return;
    // With the default range 0..1, Set(1.7) stores 1 and Set(-0.2) stores 0; infinities clamp to
    // the nearest bound.
    value = std::min(std::max(newValue, range.min), range.max);
}

std::shared_ptr<ParamRange> ParamRange::Create(std::string name, float value, ValueRange range)
{
    return std::make_shared<ParamRange>(std::move(name), FF_TYPE_STANDARD, value, range);
}

std::shared_ptr<ParamRange> ParamRange::Create(std::string name, int value, ValueRange range)
{
    // An integer parameter still stores its value as a float, tagged FF_TYPE_INTEGER.
    return std::make_shared<ParamRange>(std::move(name), FF_TYPE_INTEGER, static_cast<float>(value), range);
}

ParamOption::ParamOption(std::string paramName, Options optionList, int defaultIndex)
    : Param(std::move(paramName), FF_TYPE_OPTION, 0.0f), options(std::move(optionList))
{
    // A default index outside the list leaves value at 0, so the first option is selected.
    if (defaultIndex >= 0 && static_cast<size_t>(defaultIndex) < options.size())
        value = static_cast<float>(defaultIndex);
    // Called here so the selected index, name and option value match value from the start.
    SelectFromValue();
}

std::shared_ptr<ParamOption> ParamOption::Create(std::string name, Options options)
{
    return std::make_shared<ParamOption>(std::move(name), std::move(options), 0);
}

std::shared_ptr<ParamOption> ParamOption::Create(std::string name, Options options, int defaultIndex)
{
    return std::make_shared<ParamOption>(std::move(name), std::move(options), defaultIndex);
}

void ParamOption::Set(float newValue)
{
    // NaN or values far outside the list fall back to the first option.
    const bool inRange = std::isfinite(newValue) && newValue > -1.0f &&
                         newValue < static_cast<float>(options.size());
    // With three options, 2.9 is kept and selects index 2, -0.5 is kept and truncates to index 0,
    // while 3.0 or NaN become 0.
    value = inRange ? newValue : 0.0f;
    SelectFromValue();
}

void ParamOption::SelectFromValue()
{
    const auto index = static_cast<long>(value); // truncates toward zero
    if (index >= 0 && static_cast<size_t>(index) < options.size()) {
        selectedIndex = static_cast<int>(index);
        currentName = options[static_cast<size_t>(index)].name;
        currentValue = options[static_cast<size_t>(index)].value;
        return;
    }
    // Reached for an index outside the list, which any index is when the list is empty; the state
    // then falls back to the first option, or to no name and value 0 without options.
    value = 0.0f;
    selectedIndex = 0;
    currentName = options.empty() ? std::string() : options[0].name;
    currentValue = options.empty() ? 0.0f : options[0].value;
}

// The flag becomes 1 or 0 in the float value.
ParamBool::ParamBool(std::string paramName, bool on) : Param(std::move(paramName), FF_TYPE_BOOLEAN, on ? 1.0f : 0.0f)
{
}
std::shared_ptr<ParamBool> ParamBool::Create(std::string name) { return std::make_shared<ParamBool>(std::move(name), false); }
std::shared_ptr<ParamBool> ParamBool::Create(std::string name, bool on)
{
    return std::make_shared<ParamBool>(std::move(name), on);
}

ParamEvent::ParamEvent(std::string paramName) : Param(std::move(paramName), FF_TYPE_EVENT, 0.0f) {}
std::shared_ptr<ParamEvent> ParamEvent::Create(std::string name) { return std::make_shared<ParamEvent>(std::move(name)); }

// Shares the event's FF_TYPE_EVENT type and starting value of 0.
ParamTrigger::ParamTrigger(std::string paramName) : ParamEvent(std::move(paramName)) {}
std::shared_ptr<ParamTrigger> ParamTrigger::Create(std::string name)
{
    return std::make_shared<ParamTrigger>(std::move(name));
}

// value stays 0; the content lives in text, and ParamFile passes FF_TYPE_FILE as its type.
ParamText::ParamText(std::string paramName, std::string initialText, FFUInt32 paramType)
    : Param(std::move(paramName), paramType, 0.0f), text(std::move(initialText))
{
}
std::shared_ptr<ParamText> ParamText::Create(std::string name)
{
    return std::make_shared<ParamText>(std::move(name), std::string());
}
std::shared_ptr<ParamText> ParamText::Create(std::string name, std::string text)
{
    return std::make_shared<ParamText>(std::move(name), std::move(text));
}

ParamFile::ParamFile(std::string paramName, std::vector<std::string> fileExtensions, std::string path)
    : ParamText(std::move(paramName), std::move(path), FF_TYPE_FILE), extensions(std::move(fileExtensions))
{
}
std::shared_ptr<ParamFile> ParamFile::Create(std::string name, std::vector<std::string> extensions, std::string path)
{
    return std::make_shared<ParamFile>(std::move(name), std::move(extensions), std::move(path));
}

// The buffer starts as binCount zeros; the single-name Create makes 2048.
ParamFFT::ParamFFT(std::string paramName, size_t binCount)
    : Param(std::move(paramName), FF_TYPE_BUFFER, 0.0f), bins(binCount, 0.0f)
{
}
std::shared_ptr<ParamFFT> ParamFFT::Create(std::string name) { return std::make_shared<ParamFFT>(std::move(name), 2048); }
std::shared_ptr<ParamFFT> ParamFFT::Create(std::string name, size_t binCount)
{
    return std::make_shared<ParamFFT>(std::move(name), binCount);
}

} // namespace ffglqs

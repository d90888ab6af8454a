/*
 * Reads every parameter's description from a module's prototype into ParameterRecord values, and
 * reads texts from module memory with a length cap. readParameters asks for the count first, then
 * for each index queries name, type, default, range, elements, visibility and group in that order.
 * It records each code's success instead of stopping at the first failure.
 */
#include "programs/kit/ParameterRecords.h"

#include <cstring>

namespace hostkit {

using namespace ffgl;

std::string boundedText(const char* text)
{
    // strnlen stops at kTextLimit, so a text with no terminator in its first 4096 bytes is cut to
    // 4096 characters. A null text gives an empty string.
    return text ? std::string(text, strnlen(text, kTextLimit)) : std::string();
}

bool readParameters(const Module& module, std::vector<ParameterRecord>& params, std::string& error)
{
    params.clear();
    const Reply count = module.parameterCount();
    if (count.failed()) {
        error = "the parameter count (code 4) failed";
        return false;
    }
    // A count above 4096 is refused before the loop, so a garbage reply cannot drive millions of
    // plugMain calls.
    if (count.asUInt() > 4096) {
        error = "the parameter count (code 4) is implausible: " + std::to_string(count.asUInt());
        return false;
    }
    for (FFUInt32 i = 0; i < count.asUInt(); ++i) {
        ParameterRecord p;
        p.index = i;
        const char* name = module.parameterName(i).asText();
        p.named = name != nullptr;
        p.name = boundedText(name);
        const Reply type = module.parameterType(i);
        p.typed = !type.failed();
        p.type = type.asUInt();
        p.isText = p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE;
        const Reply def = module.parameterDefault(i);
        p.defaulted = !def.failed();
        // Text and file defaults are read as a text pointer; every other type reads the same reply
        // as a float.
        if (p.isText)
            p.defaultText = boundedText(def.asText());
        else
            p.defaultValue = def.asFloat();
        // The range is preset to this index and 0..1. Min and max are copied only when code 41
        // answers exactly FF_SUCCESS, otherwise the record keeps 0 and 1.
        RangeRecord range{i, 0.0f, 1.0f};
        p.ranged = module.range(i, range).succeeded();
        if (p.ranged) {
            p.min = range.min;
            p.max = range.max;
        }
        const Reply elements = module.elementCount(i);
        p.elementCount = elements.failed() ? 0 : elements.asUInt();
        // Labels and values are read only for option parameters, and at most 1024 of them even
        // when the count is larger.
        if (p.type == FF_TYPE_OPTION)
            for (FFUInt32 e = 0; e < p.elementCount && e < 1024; ++e) {
                p.elementNames.push_back(boundedText(module.elementName(i, e).asText()));
                p.elementValues.push_back(module.elementDefault(i, e).asFloat());
            }
        // Visible only when the reply is exactly 1; any other value hides the parameter.
        p.visible = module.visibility(i).asUInt() == 1;
        p.group = module.groupText(i);
        params.push_back(std::move(p));
    }
    return true;
}

} // namespace hostkit

#include "programs/render/ParamTable.h"

#include <algorithm>

namespace render {

namespace {

std::string withUnderscores(std::string name)
{
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

} // namespace

const ParamInfo* ParamTable::find(const std::string& name) const
{
    for (const ParamInfo& p : params)
        if (p.name == name)
            return &p;
    const std::string underscored = withUnderscores(name);
    for (const ParamInfo& p : params)
        if (withUnderscores(p.name) == underscored)
            return &p;
    return nullptr;
}

int ParamTable::labelIndex(const ParamInfo& param, const std::string& label)
{
    for (size_t i = 0; i < param.labels.size(); ++i)
        if (param.labels[i] == label)
            return static_cast<int>(i);
    return -1;
}

} // namespace render

#pragma once
// The module's parameter table read through plugMain (codes 4, 5, 6, 15, 31,
// 35 and 41), and the table --list-params prints.

#include "programs/kit/Module.h"
#include "programs/kit/ParameterRecords.h"
#include "programs/render/ParamTable.h"

#include <string>
#include <vector>

namespace render {

ParamTable readParamTable(const hostkit::Module& module);
// The same from records the host kit read already.
ParamTable paramTableOf(const std::vector<hostkit::ParameterRecord>& records);
std::string formatParamTable(const ParamTable& table);

} // namespace render

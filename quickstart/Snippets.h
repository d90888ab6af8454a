#pragma once
// The framework's GLSL snippets an effect may include by id: 0 random
// numbers, 1 remapping functions, 2 simplex noise. Built at module load.

#include <map>
#include <set>
#include <string>

namespace ffglqs {

const std::map<int, std::string>& SnippetTable();
// Extra snippet ids each snippet needs; ids without an entry need none.
const std::map<int, std::set<int>>& SnippetDependencies();

} // namespace ffglqs

#include "quickstart/Snippets.h"

#include "quickstart_snippets.h"

namespace ffglqs {

namespace {
// Built during static initialisation, before the host can ask for anything.
const std::map<int, std::string> snippetTable = {
    {0, quickstart_snippets::random_glsl},
    {1, quickstart_snippets::map_glsl},
    {2, quickstart_snippets::simplex_glsl},
};
const std::map<int, std::set<int>> snippetDependencies = {{2, {}}};
} // namespace

const std::map<int, std::string>& SnippetTable() { return snippetTable; }
const std::map<int, std::set<int>>& SnippetDependencies() { return snippetDependencies; }

} // namespace ffglqs

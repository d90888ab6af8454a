/*
 * Looks up parameters and option labels by exact text first, then by a folded form that ignores
 * case and treats blanks as underscores. For misspellings it offers the closest candidate within a
 * small edit distance.
 */
#include "programs/render/ParamTable.h"

#include <algorithm>
#include <cctype>

namespace render {

namespace {

// "Mask Source", "mask_source" and "MASK_SOURCE" are one name to a person.
std::string folded(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edits (insert, delete, replace) between two folded names.
size_t distance(const std::string& a, const std::string& b)
{
    // Levenshtein distance with one row: row[j] holds the previous row's value until overwritten,
    // and diagonal carries the old row[j - 1]. So "mask" against "mast" gives 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The candidate closest to `text`, when it is close enough to be a slip.
std::string nearest(const std::string& text, const std::vector<std::string>& candidates)
{
    const std::string wanted = folded(text);
    std::string best;
    // Accepts at most max(2, size / 3) edits: "mask_sorce" (10 characters) allows 3 and "gain"
    // allows 2. Ties keep the first candidate.
    size_t bestDistance = std::max<size_t>(2, wanted.size() / 3) + 1;
    for (const std::string& candidate : candidates) {
        const size_t d = distance(wanted, folded(candidate));
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best;
}

} // namespace

const ParamInfo* ParamTable::find(const std::string& name) const
{
    // The exact pass runs first, so an exact name wins over an earlier one that matches only when
    // folded. The pointer stays valid while params is unchanged.
    for (const ParamInfo& p : params)
        if (p.name == name)
            return &p;
    const std::string wanted = folded(name);
    for (const ParamInfo& p : params)
        if (folded(p.name) == wanted)
            return &p;
    return nullptr;
}

std::string ParamTable::nearestName(const std::string& name) const
{
    std::vector<std::string> names;
    for (const ParamInfo& p : params)
        names.push_back(p.name);
    return nearest(name, names);
}

int ParamTable::labelIndex(const ParamInfo& param, const std::string& label)
{
    for (size_t i = 0; i < param.labels.size(); ++i)
        if (param.labels[i] == label)
            return static_cast<int>(i);
    const std::string wanted = folded(label);
    for (size_t i = 0; i < param.labels.size(); ++i)
        if (folded(param.labels[i]) == wanted)
            return static_cast<int>(i);
    return -1;
}

std::string ParamTable::nearestLabel(const ParamInfo& param, const std::string& label)
{
    return nearest(label, param.labels);
}

} // namespace render

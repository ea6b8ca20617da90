#pragma once
// IndexPath: the place of a row in a table view, by section and row within the section.

#include <compare>

namespace zindle {

struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath forRow(int row, int section = 0) { return IndexPath{section, row}; }
    auto operator<=>(const IndexPath&) const = default;
};

} // namespace zindle

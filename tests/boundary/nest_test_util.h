// Fixtures of the nesting tests: parent grids and solutions written through
// the project's XMDF library, fort.14 / fort.63 text files and parent
// control files.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace vrx::test {

// An XMDF Cartesian grid: group "Grid" with CoordsI and CoordsJ, the cell
// types in "Grid/PROPERTIES/CellTypes".
void write_parent_grid(const std::string& path, const std::vector<float>& ci, const std::vector<float>& cj,
                       const std::vector<int>& types);
// A scalar dataset at `path` (times in hours) whose value at point i and
// time t is f(i, t); points counted from 1.
void write_parent_wse(const std::string& file, const std::string& path, int np, const std::vector<double>& times,
                      const std::function<float(int, double)>& f);
// A vector dataset: components fu(i, t), fv(i, t).
void write_parent_vel(const std::string& file, const std::string& path, int np, const std::vector<double>& times,
                      const std::function<float(int, double)>& fu, const std::function<float(int, double)>& fv);
// fort.14 text of nodes (x, y) and triangles (node numbers from 1).
std::string fort14_text(const std::vector<std::pair<double, double>>& nodes,
                        const std::vector<std::vector<int>>& elems);
// fort.63 text: times in seconds, value f(node, t_seconds).
std::string fort63_text(int np, const std::vector<double>& seconds, const std::function<float(int, double)>& f);

}  // namespace vrx::test

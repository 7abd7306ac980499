// The channel of the whole-run flow tests, 1,200 x 80 m (60 x 4 squares of
// 20 m), written as each grid kind the program reads: a Cartesian grid, a
// telescoping grid (columns 24-35 split into cells of 10 m), a mesh of right
// triangles with alternating diagonals and an irregular triangle mesh (inner
// nodes moved by up to 5 m, diagonals at random). The bed is given as a
// depth (m, positive below datum) at points of the undisturbed channel: at a
// cell's centre on the grids, at a node's place before it is moved on the
// meshes (a mesh cell's bed is the mean of its nodes'). Each kind comes with
// a string on the west side (its lowest rows only, for a river on part of
// the side) and one on the whole east side.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace vrx::test::channel {

constexpr int kNx = 60, kNy = 4;
constexpr double kDx = 20.0;

enum class Kind { Cartesian, Telescoping, Alternating, Irregular };
const char* kind_name(Kind k);

using Depth = std::function<double(double x, double y)>;

struct Grid {
  Kind kind = Kind::Cartesian;
  std::string card;            // the grid card of a control file
  std::string west, east;      // the location lines of the two boundaries
  std::vector<double> area;    // by cell id from 1 (area[0] unused)
  std::vector<double> bed;     // the cells' bed elevations (m, up from datum)
  double total_area() const;
};

// Writes the grid files of `kind` into `dir` (chan.cart and chan.bid,
// chan.tel and chan.bid, or chan.2dm) and returns the grid; the west string
// covers rows 0 to west_rows - 1. Another `draw` moves the irregular mesh's
// nodes and turns its diagonals another way.
Grid write_channel(const std::string& dir, Kind kind, const Depth& depth, int west_rows = kNy, int draw = 0);

// The cells' water levels (m) and wet flags of the state a run keeps, from
// the hot-start file it wrote (empty when the file cannot be read).
struct State {
  std::vector<double> level;  // by cell id from 1
  std::vector<int> wet;
};
State read_hot_start(const std::string& file, std::size_t ncells);

// The steps a run took, from the lines that open each step ("ntime= N,
// dt= ..."): a step redone shorter opens again with the same N, and the last
// opening of each N is the step taken.
std::vector<double> steps_taken(const std::string& out);

}  // namespace vrx::test::channel

/*
 * Writes one straight channel in four grid forms for test runs and reads back what a run leaves
 * behind. write_channel turns a depth function into grid files and fills a Grid with the area and
 * bed of each cell under the id it has in those files. The telescoping and mesh builders number
 * cells in the order they create them, the Cartesian branch row by row. Per-cell vectors, those of
 * read_hot_start included, start at index 1 and hold a zero at index 0. steps_taken works on the
 * printed text of a run alone.
 */
#include "flow/channel_grids.h"

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test::channel {

namespace {

// A fraction in [0, 1) that looks random, from two integers.
double scatter(int i, int j, double a, double b) {
  // No state is kept, so the same integers give the same mesh on each call; a and b choose
  // independent patterns.
  const double s = std::sin(a * i + b * j) * 43758.5453;
  return s - std::floor(s);
}

// The telescoping channel: cells of 20 m, those of columns 24-35 split in
// four cells of 10 m. Neighbours per side N, E, S, W, each side's pair
// clockwise around the cell; the bed at each cell's centre.
std::string tel_text(const Depth& depth, Grid& g, std::vector<int>& west, std::vector<int>& east, int west_rows) {
  // Centre and side length. A cell's id is its position in the list plus one.
  struct Cell {
    double x, y, d;
  };
  // All cells must be listed and their slots filled before any line is written, since a cell's
  // north and east neighbours get their ids after it.
  std::vector<Cell> cells;
  // Slots of 10 m: the cell that covers each.
  std::vector<int> slot(static_cast<std::size_t>(2 * kNx * 2 * kNy), 0);
  auto at = [&](int sx, int sy) -> int& { return slot[static_cast<std::size_t>(sy * 2 * kNx + sx)]; };
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix) {
      if (ix >= 24 && ix <= 35) {
        for (int fy = 0; fy < 2; ++fy)
          for (int fx = 0; fx < 2; ++fx) {
            cells.push_back({kDx * ix + 5.0 + 10.0 * fx, kDx * iy + 5.0 + 10.0 * fy, 10.0});
            at(2 * ix + fx, 2 * iy + fy) = static_cast<int>(cells.size());
          }
      } else {
        cells.push_back({kDx * ix + 10.0, kDx * iy + 10.0, 20.0});
        const int id = static_cast<int>(cells.size());
        for (int fy = 0; fy < 2; ++fy)
          for (int fx = 0; fx < 2; ++fx) at(2 * ix + fx, 2 * iy + fy) = id;
        // Columns 0 and 59 are never split, so each row adds one id to a string.
        if (ix == 0 && iy < west_rows) west.push_back(id);
        if (ix == kNx - 1) east.push_back(id);
      }
    }
  std::ostringstream s;
  s.precision(10);
  s << "Telescoping channel\n0.0 0.0 0.0 " << cells.size() << "\n";
  g.area.assign(cells.size() + 1, 0.0);
  g.bed.assign(cells.size() + 1, 0.0);
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const Cell& k = cells[c];
    const double d = depth(k.x, k.y);
    g.area[c + 1] = k.d * k.d;
    g.bed[c + 1] = -d;
    // Lower left slot of the cell: a 20 m cell centred at x = 470 starts at 460 m, slot 46. It
    // spans ns = 2 slots each way, a 10 m cell one.
    const int sx0 = static_cast<int>(std::lround((k.x - k.d / 2) / 10.0));
    const int sy0 = static_cast<int>(std::lround((k.y - k.d / 2) / 10.0));
    const int ns = static_cast<int>(std::lround(k.d / 10.0));
    // The neighbours along one side, in the order given by the slots.
    auto side = [&](std::vector<std::pair<int, int>> slots) {
      std::vector<int> ids;
      for (auto [sx, sy] : slots) {
        // Slots beyond the channel's edge add no id, so the side ends up with zeros.
        if (sx < 0 || sy < 0 || sx >= 2 * kNx || sy >= 2 * kNy) continue;
        const int id = at(sx, sy);
        // A 20 m neighbour is met through both slots of a 20 m cell's side but must be named once;
        // two 10 m neighbours give two ids.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
      }
      // Each side fills exactly two columns of the line, with 0 where there is no second neighbour
      // or none at all.
      ids.resize(2, 0);
      return ids;
    };
    std::vector<std::pair<int, int>> n, e, so, w;
    for (int j = 0; j < ns; ++j) {
      n.push_back({sx0 + j, sy0 + ns});
      e.push_back({sx0 + ns, sy0 + ns - 1 - j});
      so.push_back({sx0 + ns - 1 - j, sy0 - 1});
      w.push_back({sx0 - 1, sy0 + j});
    }
    s << c + 1 << " " << k.x << " " << k.y << " " << k.d << " " << k.d;
    for (const auto& sd : {n, e, so, w})
      for (int id : side(sd)) s << " " << id;
    s << " " << d << "\n";
  }
  return s.str();
}

// The channel as a mesh of triangles, two to a square of 20 m: diagonals
// alternating, or (irregular) at random with the inner nodes moved by up to
// 5 m and the side nodes along their side. Node string 1 on the west side's
// lowest west_rows rows, 2 on the east side.
std::string mesh_text(const Depth& depth, bool irregular, Grid& g, int west_rows, int draw) {
  // Node ids run from 1 along rows of 61, so node(0, 1) is 62.
  auto node = [](int i, int j) { return 1 + i + (kNx + 1) * j; };
  std::vector<double> nx, ny, nz;
  std::ostringstream m;
  // The default six digits would round moved nodes such as 1034.5678, and the file would no longer
  // match the areas computed here in full precision.
  m.precision(10);
  m << "MESH2D\n";
  for (int j = 0; j <= kNy; ++j)
    for (int i = 0; i <= kNx; ++i) {
      double x = kDx * i, y = kDx * j;
      // Taken before the node moves, so a node carries the depth of its undisturbed place.
      const double z = -depth(x, y);
      if (irregular) {
        const double dx = 5.0 * (2.0 * scatter(i, j, 12.9898 + draw, 78.233) - 1.0);
        const double dy = 5.0 * (2.0 * scatter(i, j, 39.346 + draw, 11.135) - 1.0);
        // Nodes on a side keep the coordinate across it and corners stay put, so the outline and
        // the total area remain those of the 1,200 x 80 m rectangle.
        if (i > 0 && i < kNx) x += dx;
        if (j > 0 && j < kNy) y += dy;
      }
      nx.push_back(x), ny.push_back(y), nz.push_back(z);
      m << "ND " << node(i, j) << " " << x << " " << y << " " << -z << "\n";
    }
  g.area.assign(1, 0.0);
  g.bed.assign(1, 0.0);
  int e = 0;
  // Corners must be given counterclockwise, or the area turns out negative. The element number and
  // the two push_backs advance together, which keeps area and bed indexed by element id.
  auto tri = [&](int a, int b, int c) {
    m << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
    const std::size_t ia = a - 1, ib = b - 1, ic = c - 1;
    g.area.push_back(0.5 * ((nx[ib] - nx[ia]) * (ny[ic] - ny[ia]) - (nx[ic] - nx[ia]) * (ny[ib] - ny[ia])));
    g.bed.push_back((nz[ia] + nz[ib] + nz[ic]) / 3.0);
  };
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      // Chooses the diagonal from a to c, otherwise the one from b to d.
      const bool up = irregular ? scatter(ix, iy, 93.989 + draw, 67.345) < 0.5 : (ix + iy) % 2 == 0;
      if (up) {
        tri(a, b, c);
        tri(a, c, d);
      } else {
        tri(a, b, d);
        tri(b, c, d);
      }
    }
  // A negative id ends a node string. It takes one node more than rows: west_rows = 2 gives 1 62
  // -123. Above kNy it would name nodes the mesh does not have.
  m << "NS";
  for (int j = 0; j <= west_rows; ++j) m << " " << (j == west_rows ? -node(0, j) : node(0, j));
  m << "\nNS";
  for (int j = 0; j <= kNy; ++j) m << " " << (j == kNy ? -node(kNx, j) : node(kNx, j));
  m << "\n";
  return m.str();
}

}  // namespace

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::Cartesian: return "Cartesian";
    case Kind::Telescoping: return "Telescoping";
    case Kind::Alternating: return "Alternating";
    case Kind::Irregular: return "Irregular";
  }
  return "";
}

double Grid::total_area() const {
  double a = 0.0;
  // Index 0 can be included because each writer sets it to zero.
  for (double x : area) a += x;
  return a;
}

Grid write_channel(const std::string& dir, Kind kind, const Depth& depth, int west_rows, int draw) {
  Grid g;
  g.kind = kind;
  if (kind == Kind::Cartesian) {
    auto cell_depth = [&](int ix, int iy) { return depth(kDx * (ix + 0.5), kDx * (iy + 0.5)); };
    write_file(dir + "/chan.cart", cart_text(kNx, kNy, kDx, cell_depth));
    std::vector<int> west = column_ids(kNx, kNy, 0);
    // Keeps the first west_rows ids of the column.
    west.resize(static_cast<std::size_t>(west_rows));
    write_file(dir + "/chan.bid", bid_text({west, column_ids(kNx, kNy, kNx - 1)}));
    g.card = "GRID_FILE chan.cart\n";
    g.west = "CELLSTRING chan.bid 1";
    g.east = "CELLSTRING chan.bid 2";
    g.area.assign(kNx * kNy + 1, kDx * kDx);
    g.area[0] = 0.0;
    g.bed.assign(kNx * kNy + 1, 0.0);
    for (int iy = 0; iy < kNy; ++iy)
      for (int ix = 0; ix < kNx; ++ix) g.bed[static_cast<std::size_t>(1 + ix + kNx * iy)] = -cell_depth(ix, iy);
  } else if (kind == Kind::Telescoping) {
    std::vector<int> west, east;
    // This call also fills west and east, so it has to come before the string file is written.
    write_file(dir + "/chan.tel", tel_text(depth, g, west, east, west_rows));
    write_file(dir + "/chan.bid", bid_text({west, east}));
    g.card = "TELESCOPING chan.tel\n";
    g.west = "CELLSTRING chan.bid 1";
    g.east = "CELLSTRING chan.bid 2";
  } else {
    // The mesh file carries its own node strings, so no separate string file is needed.
    write_file(dir + "/chan.2dm", mesh_text(depth, kind == Kind::Irregular, g, west_rows, draw));
    g.card = "GRID_FILE chan.2dm\n";
    g.west = "NODESTRING chan.2dm 1";
    g.east = "NODESTRING chan.2dm 2";
  }
  return g;
}

State read_hot_start(const std::string& file, std::size_t ncells) {
  State s;
  hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (f < 0) return s;
  // Copies the first n values of a dataset; false if it is absent, shorter than n or unreadable.
  // The single len requires a one-dimensional dataset, and the factor 4 a type of four bytes.
  auto read = [&](const char* path, hid_t type, void* to, std::size_t n) {
    hid_t d = H5Dopen2(f, path, H5P_DEFAULT);
    if (d < 0) return false;
    hid_t sp = H5Dget_space(d);
    hsize_t len = 0;
    H5Sget_simple_extent_dims(sp, &len, nullptr);
    H5Sclose(sp);
    bool ok = len >= n;
    if (ok) {
      std::vector<unsigned char> all(static_cast<std::size_t>(len) * 4);
      ok = H5Dread(d, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, all.data()) >= 0;
      std::copy(all.begin(), all.begin() + static_cast<long>(n * 4), static_cast<unsigned char*>(to));
    }
    H5Dclose(d);
    return ok;
  };
  std::vector<float> p(ncells);
  std::vector<int> w(ncells);
  // Both datasets must be read before anything is stored, so level and wet are either both filled
  // or both empty.
  if (read("Restart/Flow/p", H5T_NATIVE_FLOAT, p.data(), ncells) &&
      read("Restart/Flow/iwet", H5T_NATIVE_INT, w.data(), ncells)) {
    s.level.assign(ncells + 1, 0.0);
    s.wet.assign(ncells + 1, 0);
    for (std::size_t i = 0; i < ncells; ++i) {
      // The stored p is gravity times the level: 9.81 stands for a level of 1 m.
      s.level[i + 1] = p[i] / 9.81;
      s.wet[i + 1] = w[i];
    }
  }
  H5Fclose(f);
  return s;
}

// The steps a run took, from the lines that open each step ("ntime= N,
// dt= ..."): a step redone shorter opens again with the same N, and the last
// opening of each N is the step taken.
std::vector<double> steps_taken(const std::string& out) {
  std::vector<double> dt;
  std::size_t at = 0;
  while ((at = out.find("ntime=", at)) != std::string::npos) {
    const int n = std::stoi(out.substr(at + 6));
    const std::size_t d = out.find("dt=", at);
    // Text that ends between the two marks has no step length to read, so the steps found so far
    // are returned.
    if (d == std::string::npos) break;
    if (n >= 1) {
      // Grows but never shrinks the list, so an opening with an earlier N overwrites its entry and
      // keeps the later ones. Openings 1, 2, 2 with dt 10, 10, 5 give {10, 5}; a number that never
      // appears below the highest stays 0.
      dt.resize(std::max(dt.size(), static_cast<std::size_t>(n)));
      dt[static_cast<std::size_t>(n) - 1] = std::stod(out.substr(d + 3));
    }
    at = d;
  }
  return dt;
}

}  // namespace vrx::test::channel

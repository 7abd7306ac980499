/*
 * Produces the parent-model inputs that nesting code reads: binary XMDF files for a Cartesian grid
 * and its solutions, and fort.14 and fort.63 contents as strings. Both solution writers pass
 * through one dataset writer, which samples a caller's function at each point and time. The binary
 * writers create the file at the given path and use gtest assertions, so they must run inside a
 * test. The text functions touch no disk, and the caller saves what they return.
 */
#include "boundary/nest_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "xmdf/xmdf_interface.h"

namespace vrx::test {

void write_parent_grid(const std::string& path, const std::vector<float>& ci, const std::vector<float>& cj,
                       const std::vector<int>& types) {
  // Success is judged by each call's return value being non-negative, while ierr is only passed
  // along. A failed ASSERT returns from this helper alone, so the calling test goes on unless it
  // checks for a fatal failure.
  int ierr = 0;
  hid_t f = -1, gg = -1, props = -1;
  XMDF_LIB_INIT(ierr);
  ASSERT_GE(XMDF_FILE_CREATE(path, f, true, ierr), 0);
  ASSERT_GE(XMDF_GRID_GROUP_CREATE(f, "Grid", gg, ierr), 0);
  ASSERT_GE(XMDF_PROP_WRITE_FLOAT(gg, "CoordsI", static_cast<int>(ci.size()), ci, -1, ierr), 0);
  ASSERT_GE(XMDF_PROP_WRITE_FLOAT(gg, "CoordsJ", static_cast<int>(cj.size()), cj, -1, ierr), 0);
  ASSERT_GE(XMDF_PROPS_GROUP_CREATE(gg, props, ierr), 0);
  ASSERT_GE(XMDF_PROP_WRITE_INT(props, "CellTypes", static_cast<int>(types.size()), types, -1, ierr), 0);
  XMDF_GROUP_CLOSE(props, ierr);
  XMDF_GROUP_CLOSE(gg, ierr);
  XMDF_FILE_CLOSE(f, ierr);
}

namespace {
void write_dataset(const std::string& file, const std::string& path, int np, const std::vector<double>& times,
                   int comps, const std::function<float(int, int, double)>& f) {
  int ierr = 0;
  hid_t h = -1, d = -1;
  XMDF_LIB_INIT(ierr);
  ASSERT_GE(XMDF_FILE_CREATE(file, h, true, ierr), 0);
  if (comps == 1) {
    ASSERT_GE(XMDF_SCALAR_DSET_CREATE(h, path, "m", "Hours", -1, d, ierr), 0);
  } else {
    ASSERT_GE(XMDF_VECTOR_DSET_CREATE(h, path, "m/s", "Hours", -1, d, ierr), 0);
  }
  for (double t : times) {
    // Values are interleaved by point: with two components the order is point 1 u, point 1 v,
    // point 2 u, and so on. A scalar dataset gets one value per point.
    std::vector<float> v;
    for (int i = 1; i <= np; ++i)
      for (int c = 1; c <= comps; ++c) v.push_back(f(i, c, t));
    if (comps == 1) {
      ASSERT_GE(XMDF_SCALAR_STEP_WRITE(d, t, np, v, ierr), 0);
    } else {
      ASSERT_GE(XMDF_VECTOR_STEP_WRITE(d, t, np, comps, v, ierr), 0);
    }
  }
  XMDF_GROUP_CLOSE(d, ierr);
  XMDF_FILE_CLOSE(h, ierr);
}
}  // namespace

void write_parent_wse(const std::string& file, const std::string& path, int np, const std::vector<double>& times,
                      const std::function<float(int, double)>& f) {
  write_dataset(file, path, np, times, 1, [&](int i, int, double t) { return f(i, t); });
}

void write_parent_vel(const std::string& file, const std::string& path, int np, const std::vector<double>& times,
                      const std::function<float(int, double)>& fu, const std::function<float(int, double)>& fv) {
  write_dataset(file, path, np, times, 2, [&](int i, int c, double t) { return c == 1 ? fu(i, t) : fv(i, t); });
}

std::string fort14_text(const std::vector<std::pair<double, double>>& nodes,
                        const std::vector<std::vector<int>>& elems) {
  std::string s = "parent mesh\n" + std::to_string(elems.size()) + " " + std::to_string(nodes.size()) + "\n";
  char buf[128];
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%zu %.6f %.6f 5.0\n", i + 1, nodes[i].first, nodes[i].second);
    s += buf;
  }
  for (std::size_t e = 0; e < elems.size(); ++e)
    s += std::to_string(e + 1) + " 3 " + std::to_string(elems[e][0]) + " " + std::to_string(elems[e][1]) + " " +
         std::to_string(elems[e][2]) + "\n";
  // The four zeros close the mesh with no open boundaries and no land boundaries, each a count of
  // segments followed by a count of nodes.
  s += "0\n0\n0\n0\n";
  return s;
}

std::string fort63_text(int np, const std::vector<double>& seconds, const std::function<float(int, double)>& f) {
  // The output interval in the header stays at 3600 whatever `seconds` holds, so uneven times show
  // only in the step lines.
  std::string s = "parent run\n" + std::to_string(seconds.size()) + " " + std::to_string(np) + " 3600.0 3600 1\n";
  char buf[128];
  for (double t : seconds) {
    // The step number is the time cut to a whole number, so 1800.5 s is written as step 1800.
    std::snprintf(buf, sizeof buf, "%.3f %d\n", t, static_cast<int>(t));
    s += buf;
    for (int i = 1; i <= np; ++i) {
      std::snprintf(buf, sizeof buf, "%d %.7f\n", i, f(i, t));
      s += buf;
    }
  }
  return s;
}

}  // namespace vrx::test

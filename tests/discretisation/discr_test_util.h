// Grids for the interpolation and discretisation tests: a Cartesian grid from
// its column widths and row heights, the telescoping and mesh fixtures of
// tests/data, with the geometry, face weights and (optionally) the gradient
// operators set up; fields from a function of the cell centres.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/run_files.h"
#include "discretisation/discretisation.h"
#include "grid/grid.h"
#include "interp/interp.h"
#include "support/run_dir.h"
#include "support/test_support.h"

namespace vrx::test {

inline std::string cart_text(const std::vector<float>& dx, const std::vector<float>& dy) {
  std::ostringstream s;
  s << "GRID_NUMBER_CELLS_X " << dx.size() << "\nGRID_NUMBER_CELLS_Y " << dy.size() << "\n";
  s << "GRID_RESOLUTION_X_BEGIN\n";
  for (float v : dx) s << v << "\n";
  s << "GRID_RESOLUTION_X_END\nGRID_RESOLUTION_Y_BEGIN\n";
  for (float v : dy) s << v << "\n";
  s << "GRID_RESOLUTION_Y_END\nGRID_DEPTHS_BEGIN\n";
  for (std::size_t n = 0; n < dx.size() * dy.size(); ++n) s << "2.0\n";
  s << "GRID_DEPTHS_END\nGRID_ACTIVITY_BEGIN\n";
  for (std::size_t n = 0; n < dx.size() * dy.size(); ++n) s << "1\n";
  s << "GRID_ACTIVITY_END\n";
  return s.str();
}

inline std::string data_file(const std::string& name) {
  return read_file(std::string(VRX_TEST_DATA) + "/" + name);
}

enum class Kind { Cart, Tel, Mesh };

// A fresh run directory, the grid read and its geometry, face weights.
class DiscrTest : public ::testing::Test {
 public:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dir = make_temp_dir("discr");
    run_in_dir(dir, false);
    GRID_DEFAULTS();
    INTERP_DEFAULTS();
    DER_DEFAULTS();
  }
  void load(Kind kind, const std::string& text) {
    const std::string ext = kind == Kind::Cart ? "cart" : kind == Kind::Tel ? "tel" : "2dm";
    const std::string p = dir + "/g." + ext;
    write_file(p, text);
    if (kind == Kind::Tel) {
      grid_settings.tel_file = p;
      grid_settings.MESH_TYPE = MESH_TELESCOPING;
      GRID_TEL_READ();
    } else if (kind == Kind::Mesh) {
      grid_settings.grid_file = p;
      grid_settings.MESH_TYPE = MESH_2DM;
      GRID_2DM_READ();
    } else {
      grid_settings.grid_file = p;
      GRID_CART_READ();
    }
    GEO_INIT();
    INTERP_INIT();
  }
  void cart(const std::vector<float>& dx, const std::vector<float>& dy) {
    load(Kind::Cart, cart_text(dx, dy));
  }
  // All cells wet (ghosts included).
  Array1<int> all_wet() const { return Array1<int>(grid_sizes.NCELLS_D, 1); }
  Array1<float> field(const std::function<float(float, float)>& f) const {
    Array1<float> a(grid_sizes.NCELLS_D, 0.0f);
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) a(i) = f(grid.x(i), grid.y(i));
    return a;
  }
  Array1<float> zeros() const { return Array1<float>(grid_sizes.NCELLS_D, 0.0f); }
  Array2<float> face_zeros() const {
    return Array2<float>(grid_sizes.NMAXFACES, grid_sizes.NCELLS_D, 0.0f);
  }
  // True when every face neighbour of active cell i is active.
  bool interior(int i) const {
    for (int k = 1; k <= grid.ncface(i); ++k)
      if (grid.cell2cell(k, i) > grid_sizes.NCELLS) return false;
    return true;
  }
  std::string dir;
};

// A 2dm mesh of nx by ny parallelograms: squares of size h whose rows are
// sheared along x so that their smallest angle is `degrees`.
inline std::string sheared_mesh_text(int nx, int ny, float h, float degrees) {
  const float lean = h / std::tan(degrees * 3.14159265f / 180.0f);
  std::ostringstream s;
  s << "MESH2D\n";
  auto id = [&](int i, int j) { return 1 + i + (nx + 1) * j; };
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) s << "ND " << id(i, j) << " " << i * h + j * lean << " " << j * h << " 1.0\n";
  int e = 0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      s << "E4Q " << ++e << " " << id(i, j) << " " << id(i + 1, j) << " " << id(i + 1, j + 1) << " " << id(i, j + 1)
        << " 1\n";
  return s.str();
}

// A 2dm mesh of nx by ny squares of size h, each alternate square split into
// two triangles, interior nodes moved by up to `jitter` of h. all_triangles:
// the other squares are split too, along the other diagonal.
inline std::string mesh_text(int nx, int ny, float h, float jitter, bool all_triangles = false) {
  std::ostringstream s;
  s << "MESH2D\n";
  auto id = [&](int i, int j) { return 1 + i + (nx + 1) * j; };
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      float x = i * h, y = j * h;
      if (i > 0 && i < nx && j > 0 && j < ny) {
        x += jitter * h * std::sin(1.7f * i + 2.3f * j);
        y += jitter * h * std::cos(2.9f * i + 0.7f * j);
      }
      s << "ND " << id(i, j) << " " << x << " " << y << " 1.0\n";
    }
  int e = 0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
      if ((i + j) % 2 == 0 && all_triangles) {
        s << "E3T " << ++e << " " << a << " " << b << " " << d << " 1\n";
        s << "E3T " << ++e << " " << b << " " << c << " " << d << " 1\n";
      } else if ((i + j) % 2 == 0) {
        s << "E4Q " << ++e << " " << a << " " << b << " " << c << " " << d << " 1\n";
      } else {
        s << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
        s << "E3T " << ++e << " " << a << " " << c << " " << d << " 1\n";
      }
    }
  return s.str();
}

// The skewness correction of each face between wet active cells, made by the
// face's owner and stored on both sides (0 elsewhere), then summed per wet
// cell in face order out of the source.
inline Array2<float> plain_para(const Array1<int>& wet, const Array2<float>& flux, const Array2<float>& acoef,
                               const Array1<float>& gx, const Array1<float>& gy, Array1<float>& su) {
  const GRID_ARRAYS& g = grid;
  const int nc = grid_sizes.NCELLS;
  Array2<float> w(grid_sizes.NMAXFACES, grid_sizes.NCELLS_D, 0.0f);
  for (int i = 1; i <= nc; ++i) {
    if (wet(i) == 0) continue;
    for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m) {
      const int k = g.FACE_OWN_LIST(m, i), n = g.cell2cell(k, i);
      if (n > nc || wet(n) == 0) continue;
      const int kb = g.FACE_BACK(k, i);
      const float aown = acoef(k, i) + flux(k, i), anb = acoef(k, i);
      const float c = aown * (gx(i) * g.rpx(k, i) + gy(i) * g.rpy(k, i)) -
                      anb * (gx(n) * g.rpx(kb, n) + gy(n) * g.rpy(kb, n));
      w(k, i) = c;
      w(kb, n) = -c;
    }
  }
  for (int i = 1; i <= nc; ++i) {
    if (wet(i) == 0) continue;
    float s = 0.0f;
    for (int k = 1; k <= g.ncface(i); ++k) s += w(k, i);
    su(i) -= s;
  }
  return w;
}

}  // namespace vrx::test

// Set-up costs of tidal-database and nested boundaries (one thread):
//   - boundary-point recipes for 1000 targets on a triangle mesh of about
//     10^6 elements and on a parent grid of 10^6 cells (bucket grids built
//     in every call, as at set-up);
//   - the scan of a ".tdb" of 10^5 nodes (8 constituents) for 100 wanted
//     nodes, the last one near the end of the file;
//   - one global grid file of 2880 x 1441 points (1/8 degree) read and
//     interpolated to 100 boundary points.
// Files are generated once into a temporary directory and removed at exit.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/diag.h"
#include "boundary/tidal_database.h"
#include "interp/boundary_interp.h"

namespace {

using namespace vrx;

// The process id in the name keeps two simultaneous runs apart. The directory lives as long as the
// object, and everything in it goes with the destructor.
struct TempDir {
  std::string path = "/tmp/vrx_bench_tidal_" + std::to_string(::getpid()) + "/";
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing out of a
    // destructor, which would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
// The directory is made on the first call and removed at normal exit. The returned path ends in a
// slash, so callers append a bare file name.
const std::string& bench_dir() {
  static TempDir d;
  return d.path;
}

// ---- recipes ---------------------------------------------------------------------------

struct Mesh {
  int ne = 0, nn = 0;
  Array1<double> x, y;
  Array2<int> elem;
};

// (m+1)^2 nodes over 10 x 10 degrees, 2 m^2 elements, jittered inner nodes.
const Mesh& big_mesh() {
  static const Mesh m = [] {
    const int n = 708;  // 2 * 707^2 = 999698 elements
    Mesh r;
    r.nn = (n + 1) * (n + 1);
    r.x.assign(r.nn);
    r.y.assign(r.nn);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-0.25, 0.25);
    const double h = 10.0 / n;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        // Edge nodes stay put, so the outline remains an exact square and the targets can be
        // placed inside or outside it by coordinates alone. Inner nodes move by at most a quarter
        // of the spacing in each direction, so no triangle turns over.
        const bool inner = i > 0 && j > 0 && i < n && j < n;
        // Nodes count from 1, row by row with n + 1 = 709 per row: i = 0, j = 1 is node 710.
        const int k = j * (n + 1) + i + 1;
        r.x(k) = -130.0 + h * i + (inner ? u(rng) * h : 0.0);
        r.y(k) = 40.0 + h * j + (inner ? u(rng) * h : 0.0);
      }
    // Two triangles per square: 2 * 708 * 708 = 1002528.
    r.ne = 2 * n * n;
    r.elem.assign(3, r.ne);
    int e = 0;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // Corners run anticlockwise from the lower left, and both triangles share the diagonal
        // a-c. The first square has a = 1, b = 2, c = 711, d = 710.
        const int a = j * (n + 1) + i + 1, b = a + 1, c = b + n + 1, d = a + n + 1;
        ++e;
        r.elem(1, e) = a; r.elem(2, e) = b; r.elem(3, e) = c;
        ++e;
        r.elem(1, e) = a; r.elem(2, e) = c; r.elem(3, e) = d;
      }
    return r;
  }();
  return m;
}

// 1000 targets: 950 inside the source, 50 just outside it.
void targets(double x0, double y0, double w, Array1<double>& x, Array1<double>& y) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  x.assign(1000);
  y.assign(1000);
  for (int k = 1; k <= 1000; ++k) {
    const bool out = k > 950;
    // Outside targets lie to the left of x0, by up to 2 % of the width: 0.2 degrees for the mesh,
    // 200 m for the parent grid.
    x(k) = x0 + (out ? -0.02 * w * u(rng) : w * u(rng));
    y(k) = y0 + w * u(rng);
  }
}

void BM_MeshRecipes1e6Elements(benchmark::State& state) {
  diag_file_data.diag_file.clear();  // messages to the screen only
  // Built before the timed loop and kept in a static, so its cost stays out of the result.
  const Mesh& m = big_mesh();
  Array1<double> x, y;
  targets(-130.0, 40.0, 10.0, x, y);
  Array2<int> idx;
  Array2<float> wgt;
  for (auto _ : state) {
    INTERP_COEF_TRI2PTS(m.ne, m.nn, m.x, m.y, m.elem, 1000, x, y, 1.0e6f, idx, wgt);
    // Letting the pointer escape keeps the compiler from treating the result as unused.
    benchmark::DoNotOptimize(idx.data());
  }
  state.counters["targets"] = 1000;
  state.counters["elements"] = m.ne;
}
BENCHMARK(BM_MeshRecipes1e6Elements)->Unit(benchmark::kMillisecond)->Iterations(3);

// Active cells take numbers 1 to nact and ghosts follow up to ntot. Centres are relative to the
// grid origin, which is passed separately.
struct Parent {
  int nact = 0, ntot = 0;
  Array1<float> xc, yc, dxc, dyc;
  Array2<int> c2c, fdir;
  Array1<int> nfc;
};

// 1000 x 1000 cells of 10 m, ghosts around; faces N, E, S, W.
const Parent& big_parent() {
  static const Parent p = [] {
    const int n = 1000;
    Parent r;
    r.nact = n * n;
    // One ghost per outer face, 4 * 1000 in all, so a corner cell has two of its own. The arrays
    // must hold them all before the loop numbers them.
    r.ntot = r.nact + 4 * n;
    r.xc.assign(r.ntot); r.yc.assign(r.ntot);
    r.dxc.assign(r.ntot, 10.0f); r.dyc.assign(r.ntot, 10.0f);
    r.c2c.assign(4, r.ntot, 0); r.fdir.assign(4, r.ntot, 0); r.nfc.assign(r.ntot, 0);
    int g = r.nact;
    auto id = [&](int i, int j) { return (j - 1) * n + i; };
    // The order of these offsets defines the faces: k = 0 is north and is stored as face 1.
    const int di[4] = {0, 1, 0, -1}, dj[4] = {1, 0, -1, 0};
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) {
        const int c = id(i, j);
        r.xc(c) = 10.0f * (i - 1) + 5.0f;
        r.yc(c) = 10.0f * (j - 1) + 5.0f;
        r.nfc(c) = 4;
        for (int k = 0; k < 4; ++k) {
          const int ii = i + di[k], jj = j + dj[k];
          int nb;
          // A neighbour beyond the edge becomes a new ghost, centred half a cell outside: ii = 0
          // gives x = -5 m. Ghosts keep zero neighbours and a zero face count.
          if (ii < 1 || jj < 1 || ii > n || jj > n) {
            nb = ++g;
            r.xc(nb) = 10.0f * (ii - 1) + 5.0f;
            r.yc(nb) = 10.0f * (jj - 1) + 5.0f;
          } else {
            nb = id(ii, jj);
          }
          r.c2c(k + 1, c) = nb;
          r.fdir(k + 1, c) = k + 1;
        }
      }
    return r;
  }();
  return p;
}

void BM_ParentRecipes1e6Cells(benchmark::State& state) {
  diag_file_data.diag_file.clear();  // messages to the screen only
  const Parent& p = big_parent();
  // Near 4000000 a float resolves no better than 0.25 m, so the origin stays in double while the
  // local centres, at most 9995 m, are exact in float.
  const double x0 = 500000.0, y0 = 4000000.0;
  // Targets in the parent's frame (angle 0): the 10 km square.
  Array1<double> x, y;
  targets(x0, y0, 10000.0, x, y);
  Array2<int> idx;
  Array2<float> wgt;
  for (auto _ : state) {
    INTERP_COEF_TRI2CELL(p.nact, p.ntot, 4, x0, y0, 0.0f, p.xc, p.yc, p.dxc, p.dyc, p.c2c,
                         p.fdir, p.nfc, 1000, x, y, 1.0e6f, idx, wgt);
    benchmark::DoNotOptimize(idx.data());
  }
  state.counters["targets"] = 1000;
  state.counters["cells"] = p.nact;
}
BENCHMARK(BM_ParentRecipes1e6Cells)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- ".tdb" scan -------------------------------------------------------------------------

constexpr int kTdbNodes = 100000;
constexpr int kTdbCons = 8;

// Layout: the constituent count, one line per constituent, the node count, then three lines per
// node.
const std::string& tdb_file() {
  static const std::string path = [] {
    const std::string p = bench_dir() + "big.tdb";
    std::FILE* f = std::fopen(p.c_str(), "w");
    const char* names[kTdbCons] = {"M2", "S2", "N2", "K1", "O1", "K2", "P1", "Q1"};
    std::fprintf(f, "%d\n", kTdbCons);
    for (int c = 0; c < kTdbCons; ++c) std::fprintf(f, "%.10e 1.0 0.0 %s\n", 1.4e-4 - c * 1e-5, names[c]);
    std::fprintf(f, "%d\n", kTdbNodes);
    for (int n = 1; n <= kTdbNodes; ++n) {
      for (int part = 0; part < 3; ++part) {
        // The node number stands on the first of the node's three lines; the other two hold just
        // the eight pairs.
        if (part == 0) std::fprintf(f, "%d", n);
        for (int c = 0; c < kTdbCons; ++c)
          std::fprintf(f, " %.6f %.4f", 0.001 * ((n * 7 + c) % 1000), 0.37 * ((n * 13 + c) % 970));
        std::fputc('\n', f);
      }
    }
    std::fclose(f);
    return p;
  }();
  return path;
}

void BM_TdbScan1e5Nodes(benchmark::State& state) {
  diag_file_data.diag_file.clear();  // messages to the screen only
  const std::string& file = tdb_file();
  Array1<int> map(100);
  // Wanted nodes run from 983 to 99983 in ascending order.
  for (int m = 1; m <= 100; ++m) map(m) = 1000 * m - 17;  // the last near the end
  Array1<std::string> none;
  TDB_CONSTITUENTS c;
  for (auto _ : state) {
    TIDAL_DB_TDB_READ(file, 100, map, 0, none, true, c);
    benchmark::DoNotOptimize(c.con_amp.data());
  }
  struct stat st {};
  ::stat(file.c_str(), &st);
  // Counts the whole file per pass; the 17 nodes after the last wanted one are about 0.02 % of it.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * st.st_size);
}
BENCHMARK(BM_TdbScan1e5Nodes)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- global grid file --------------------------------------------------------------------

const std::string& global_file() {
  static const std::string path = [] {
    // The benchmark passes the reader the directory, "FES2004" and "M2" but no file name, so this
    // name has to match what the reader derives from them.
    const std::string p = bench_dir() + "M2_fes2004.asc";
    std::FILE* f = std::fopen(p.c_str(), "w");
    // These sizes must agree with the header: 2879 * 0.125 = 359.875 and 1440 * 0.125 = 180
    // degrees.
    const int nlon = 2880, nlat = 1441;
    std::fprintf(f, "0.0 359.875\n-90.0 90.0\n0.125 0.125\n%d %d\n99999.0 99999.0\n", nlon, nlat);
    for (int j = 1; j <= nlat; ++j) {
      // Each row is written in 96 blocks of 30 points, first the 30 values of pass 0, then the 30
      // of pass 1, ten to a line.
      for (int i0 = 1; i0 <= nlon - 1; i0 += 30) {
        for (int pass = 0; pass < 2; ++pass) {
          for (int i = i0; i < i0 + 30; ++i) {
            // Every eleventh point along a row gets the header's 99999.0 marker, for example i =
            // 1, j = 4 (31 + 68 = 99). The test ignores the pass, so both values of a point are
            // marked together.
            const bool land = (i * 31 + j * 17) % 11 == 0;
            const double v = pass == 0 ? 10.0 + (i + j) % 97 : (i * 3 + j) % 360;
            if (land)
              std::fputs("99999.0", f);
            else
              std::fprintf(f, "%.2f", v);
            std::fputc((i - i0) % 10 == 9 ? '\n' : ' ', f);
          }
        }
      }
      std::fprintf(f, "row end\nrow end\n");
    }
    std::fclose(f);
    return p;
  }();
  return path;
}

void BM_GlobalFile2880x1441(benchmark::State& state) {
  diag_file_data.diag_file.clear();  // messages to the screen only
  const std::string& file = global_file();
  Array1<double> x(100), y(100);
  for (int p = 1; p <= 100; ++p) {
    // Longitudes here are negative while the file runs from 0 to 359.875, so -74.99 corresponds to
    // 285.01 in the file.
    x(p) = -75.0 + 0.01 * p;
    y(p) = 35.0 + 0.02 * p;
  }
  Array1<std::string> names(1, "M2");
  TDB_CONSTITUENTS c;
  for (auto _ : state) {
    TIDAL_DB_READ("FES2004", bench_dir(), 100, x, y, 1, names, c);
    benchmark::DoNotOptimize(c.con_amp.data());
  }
  struct stat st {};
  ::stat(file.c_str(), &st);
  // The rate is based on the full file size, although the points fall within rows 1001 to 1017 of
  // 1441.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * st.st_size);
}
BENCHMARK(BM_GlobalFile2880x1441)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

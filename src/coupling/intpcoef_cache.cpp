// Interpolation coefficients between the flow grid and the wave grid, kept
// on disk between runs.
//
// Both caches are sequential record files (4-byte little-endian lengths
// around every record). Flow to wave, "Intpcoef_flwav.bin":
//   9 | grid modification number | NCELLS, NCELLS_D, nx, ny | distance (real)
//   | NMAXNODES | fingerprint (two integers)
//   then per wave cell, i outer and j inner: the kind n; max(n,1) cell ids;
//   max(n,1) weights.
// Wave to flow, "Intpcoef_wavfl.bin":
//   8 | grid modification number | NCELLS, NCELLS_D, nx, ny | distance (real)
//   | fingerprint
//   then per flow cell: (i, j); four weights.
// The fingerprint is a 64-bit hash of every input of the builder (both
// grids' origins, angles, coordinates, sizes and connectivity, and the open
// boundary cells), so a moved or turned grid of the same size is rebuilt.
// A file that does not match, is cut short or holds an impossible entry is
// deleted and rebuilt. A new file is written under a temporary name and
// renamed, so a run that stops while writing leaves no half file behind. A
// folder that cannot be written (a read-only control folder) keeps no cache:
// the run computes the coefficients and leaves the folder as it was.
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/diag.h"
#include "base/seq_records.h"
#include "base/text_format.h"
#include "boundary/boundary_data.h"
#include "coupling/coupling.h"
#include "coupling/steering_arrays.h"
#include "grid/grid_data.h"
#include "interp/grid_transfer.h"

static_assert(std::endian::native == std::endian::little,
              "the coefficient caches are read and written as little-endian records");

namespace vrx {

namespace {

// FNV-1a over the bytes of the builder's inputs.
class Fingerprint {
 public:
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t k = 0; k < n; ++k) {
      h_ ^= b[k];
      h_ *= 1099511628211ull;
    }
  }
  template <class T>
  void value(const T& v) { bytes(&v, sizeof v); }
  template <class T>
  void array(const Array1<T>& a) {
    value(a.size());
    bytes(a.data(), a.size() * sizeof(T));
  }
  template <class T>
  void array(const Array2<T>& a) {
    value(a.n1());
    value(a.n2());
    bytes(a.data(), a.n1() * a.n2() * sizeof(T));
  }
  void parts(std::int32_t out[2]) const {
    out[0] = static_cast<std::int32_t>(static_cast<std::uint32_t>(h_ & 0xffffffffu));
    out[1] = static_cast<std::int32_t>(static_cast<std::uint32_t>(h_ >> 32));
  }

 private:
  std::uint64_t h_ = 14695981039346656037ull;
};

void wave_grid_into(Fingerprint& f, bool with_sizes) {
  const STEERING_DATA& s = steering;
  const STEERING_WAVE_ARRAYS& w = steering_wave;
  f.value(s.wave_x0);
  f.value(s.wave_y0);
  f.value(s.wave_angle);
  f.array(w.wg_xc);
  f.array(w.wg_yc);
  if (with_sizes) {
    f.array(w.wg_dx);
    f.array(w.wg_dy);
  }
}

void flow_grid_into(Fingerprint& f) {
  const GRID_SETTINGS& st = grid_settings;
  f.value(grid_sizes.NCELLS);
  f.value(grid_sizes.NCELLS_D);
  f.value(grid_sizes.NCELLS_SIMPLE);
  f.value(st.GRID_ORIGIN_X);
  f.value(st.GRID_ORIGIN_Y);
  f.value(st.GRID_ROTATION);
  f.array(grid.x);
  f.array(grid.y);
}

// Active cells on an open boundary (a boundary cell string).
Array1<int> open_boundary_cells() {
  Array1<int> on(static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0)), 0);
  for (const CELLSTRING_TYPE& cs : bnd.cellstrings)
    for (int k = 1; k <= std::min(cs.ncells, static_cast<int>(cs.cells.size())); ++k) {
      const int c = cs.cells(k);
      if (c >= 1 && c <= grid_sizes.NCELLS) on(c) = 1;
    }
  return on;
}

// Writes the records `put` makes to `file` by way of a temporary file; warns
// and leaves nothing behind when that fails.
template <class F>
void save_cache(const std::string& file, F&& put) {
  const std::string tmp = file + ".part";
  bool ok = false;
  {
    SEQ_RECORD_WRITER out(tmp);
    if (out.ok()) {
      put(out);
      ok = out.close();
    }
  }
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, file, ec);
  if (!ok || ec) {
    std::filesystem::remove(tmp, ec);
    DIAG_WARNING("Could not save the interpolation coefficients in " + file,
                 "  The run goes on; the next run computes them again.");
  }
}

void reject(const std::string& file) {
  if (!STEERING_CACHE_KEPT(file)) return;  // a cache it cannot replace is left as it stands
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

// Whether the coefficients just built go to their cache `file`; says so when
// its folder cannot take them.
bool keep_cache(const std::string& file, const char* what) {
  if (STEERING_CACHE_KEPT(file)) {
    DIAG_MESSAGE(" ", std::string("Saving ") + what + " interpolation coefficients", " ");
    return true;
  }
  const std::string dir = FILE_DIR(file);
  DIAG_MESSAGE(" ", std::string("The ") + what + " interpolation coefficients are not kept: the folder " +
                        (dir.empty() ? std::string("./") : dir) + " cannot be written",
               "  The next run computes them again.", " ");
  return false;
}

struct Head {
  std::int32_t nvals, modnum, sizes[4];
  float dist;
  std::int32_t nmax, hash[2];
};

}  // namespace

bool STEERING_CACHE_KEPT(const std::string& file) {
  // A folder that is there and refuses writing (a read-only file system, a
  // folder not the user's) keeps no cache; any other folder is written as
  // the run writes its files, and a failure there is warned.
  const std::string dir = FILE_DIR(file);
  if (::access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0) return true;
  return errno != EROFS && errno != EACCES && errno != EPERM;
}

void STEERING_INTPCOEF_FLWAV() {
  STEERING_DATA& s = steering;
  STEERING_WAVE_ARRAYS& w = steering_wave;
  const GRID_SIZES& gs = grid_sizes;
  const GRID_SETTINGS& st = grid_settings;
  if (s.extrap_status_flwav == 2) s.extrap_dist_flwav = 2.0f * std::sqrt(st.AREA_MEAN);
  const float dist = s.extrap_dist_flwav;
  const int nx = s.wave_nx, ny = s.wave_ny, nmax = gs.NMAXNODES;
  const std::size_t np = static_cast<std::size_t>(std::max(nx, 0)) * std::max(ny, 0);
  w.flwav_idx.assign(static_cast<std::size_t>(nmax) + 1, np, 0);
  w.flwav_w.assign(static_cast<std::size_t>(nmax), np, 0.0f);
  const bool simple = gs.NCELLS_SIMPLE > 0;
  const Array1<int> open = simple ? open_boundary_cells() : Array1<int>();

  Fingerprint fp;
  flow_grid_into(fp);
  wave_grid_into(fp, false);
  if (simple) {
    fp.array(grid.CELL_DX);
    fp.array(grid.CELL_DY);
    fp.array(grid.cell2cell);
    fp.array(grid.FACE_DIR);
    fp.array(grid.ncface);
    fp.array(open);
  } else {
    fp.array(grid.cell2cell);
    fp.array(grid.ncface);
    fp.array(grid.nncell);
    fp.array(grid.node2cell);
    fp.value(st.AREA_MIN);
  }
  Head want{9, st.mod_number, {gs.NCELLS, gs.NCELLS_D, nx, ny}, dist, nmax, {0, 0}};
  fp.parts(want.hash);

  const std::string& file = s.flwav_file;
  if (file_exists(file)) {
    bool ok = false;
    {
      SEQ_RECORD_READER in(file, "the interpolation coefficient cache");
      Head h{};
      ok = in.ok() && in.record(&h.nvals, 4) && h.nvals == want.nvals &&
           in.record(&h.modnum, 4) && h.modnum == want.modnum && in.record(h.sizes, 16) &&
           std::equal(h.sizes, h.sizes + 4, want.sizes) && in.record(&h.dist, 4) &&
           std::fabs(h.dist - dist) < 0.001f && in.record(&h.nmax, 4) && h.nmax == nmax &&
           in.record(h.hash, 8) && h.hash[0] == want.hash[0] && h.hash[1] == want.hash[1];
      if (ok) {
        DIAG_MESSAGE(" ", "Reading flow-to-wave interpolation coefficients", " ");
        std::vector<std::int32_t> ids(static_cast<std::size_t>(nmax));
        std::vector<float> wts(static_cast<std::size_t>(nmax));
        for (int i = 1; i <= nx && ok; ++i)
          for (int j = 1; j <= ny && ok; ++j) {
            const std::size_t p = static_cast<std::size_t>(j - 1) * nx + i;
            std::int32_t n = 0;
            ok = in.record(&n, 4) && n >= -1 && n <= nmax;
            if (!ok) break;
            const std::uint32_t m = static_cast<std::uint32_t>(std::max(n, 1));
            ok = in.record(ids.data(), 4 * m) && in.record(wts.data(), 4 * m);
            if (!ok) break;
            // Cells of an interpolating stencil are active; an extrapolated
            // point names one cell (a ghost, or none, for kind -1).
            for (std::uint32_t k = 0; k < m && ok; ++k) {
              const int lim = n > 0 ? gs.NCELLS : gs.NCELLS_D;
              ok = (n == -1 ? ids[k] >= 0 : ids[k] >= 1) && ids[k] <= lim && std::isfinite(wts[k]);
            }
            w.flwav_idx(1, p) = n;
            for (std::uint32_t k = 0; k < m && ok; ++k) {
              w.flwav_idx(k + 2, p) = ids[k];
              w.flwav_w(k + 1, p) = wts[k];
            }
          }
        ok = ok && in.at_end();
      }
    }
    if (ok) return;
    reject(file);
    std::fill(w.flwav_idx.data(), w.flwav_idx.data() + w.flwav_idx.n1() * np, 0);
    std::fill(w.flwav_w.data(), w.flwav_w.data() + w.flwav_w.n1() * np, 0.0f);
  }

  DIAG_MESSAGE(" ", "Calculating flow-to-wave interpolation coefficients",
               "   Extrapolation distance: " + fmt_F(dist, 9, 3) + " m");
  if (simple) {
    INTERP_COEF_PTS(gs.NCELLS, gs.NCELLS_D, gs.NMAXFACES, st.GRID_ORIGIN_X, st.GRID_ORIGIN_Y,
                    st.GRID_ROTATION, grid.x, grid.y, grid.CELL_DX, grid.CELL_DY, grid.cell2cell,
                    grid.FACE_DIR, grid.ncface, nx, ny, s.wave_x0, s.wave_y0, s.wave_angle,
                    w.wg_xc, w.wg_yc, dist, open, w.flwav_idx, w.flwav_w);
  } else if (gs.NCELLS_POLY > 0) {
    INTERP_COEF_POLY2CART(gs.NCELLS, gs.NCELLS_D, gs.NMAXFACES, st.GRID_ORIGIN_X,
                          st.GRID_ORIGIN_Y, grid.x, grid.y, grid.ncface, grid.cell2cell,
                          gs.NNODES, grid.nncell, grid.node2cell, st.AREA_MIN, nx, ny,
                          s.wave_x0, s.wave_y0, s.wave_angle, w.wg_xc, w.wg_yc, dist,
                          w.flwav_idx, w.flwav_w);
  }

  if (!keep_cache(file, "flow-to-wave")) return;
  save_cache(file, [&](SEQ_RECORD_WRITER& out) {
    out.record(&want.nvals, 4);
    out.record(&want.modnum, 4);
    out.record(want.sizes, 16);
    out.record(&want.dist, 4);
    out.record(&want.nmax, 4);
    out.record(want.hash, 8);
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j) {
        const std::size_t p = static_cast<std::size_t>(j - 1) * nx + i;
        const std::int32_t n = w.flwav_idx(1, p);
        const std::uint32_t m = static_cast<std::uint32_t>(std::max(n, 1));
        out.record(&n, 4);
        out.record(&w.flwav_idx(2, p), 4 * m);
        out.record(&w.flwav_w(1, p), 4 * m);
      }
  });
}

namespace {
// A wave grid placed where it reaches no flow cell (an origin or azimuth
// mistyped in the simulation file) would leave the flow without waves for
// the whole run: the coupled run stops, saying where the two grids lie.
void wave_grid_covers_flow() {
  const WAVE_FORCING& f = wave_forcing;
  const int nd = std::max(grid_sizes.NCELLS_D, 0);
  if (nd == 0) return;
  // A cell inside the lattice, or outside within the extrapolation distance
  // (a weight above 0), takes waves.
  for (int c = 1; c <= nd; ++c)
    if (f.wavfl_ij(1, c) > 0 || f.wavfl_w(1, c) > 0.0f) return;
  const STEERING_DATA& s = steering;
  const GRID_SETTINGS& st = grid_settings;
  DIAG_ERROR("The wave grid reaches no cell of the flow grid: the flow would have no waves",
             "  Wave grid origin " + free_double(s.wave_x0) + ", " +
                 free_double(s.wave_y0) + ", azimuth " + free_real(s.wave_angle) + " deg, " +
                 std::to_string(s.wave_nx) + " x " + std::to_string(s.wave_ny) + " cells",
             "  Flow grid origin " + free_double(st.GRID_ORIGIN_X) + ", " +
                 free_double(st.GRID_ORIGIN_Y),
             "  Check the origin and azimuth on the first line of the wave simulation file " + s.wave_path +
                 s.sim_file,
             "  Named by: " + (s.sim_named_by.empty() ? std::string("the command line") : s.sim_named_by));
}
}  // namespace

void STEERING_INTPCOEF_WAVFL() {
  STEERING_DATA& s = steering;
  STEERING_WAVE_ARRAYS& w = steering_wave;
  WAVE_FORCING& f = wave_forcing;
  const GRID_SIZES& gs = grid_sizes;
  const GRID_SETTINGS& st = grid_settings;
  if (s.extrap_status_wavfl == 2) {
    float m = 0.0f;
    for (float v : w.wg_dx.vec()) m = std::max(m, v);
    for (float v : w.wg_dy.vec()) m = std::max(m, v);
    s.extrap_dist_wavfl = 2.0f * m;
  }
  const float dist = s.extrap_dist_wavfl;
  const int nx = s.wave_nx, ny = s.wave_ny, nd = std::max(gs.NCELLS_D, 0);
  const bool simple = gs.NCELLS_SIMPLE > 0;
  f.wavfl_ij.assign(2, static_cast<std::size_t>(nd), 0);
  f.wavfl_w.assign(4, static_cast<std::size_t>(nd), 0.0f);

  Fingerprint fp;
  flow_grid_into(fp);
  wave_grid_into(fp, true);
  Head want{8, st.mod_number, {gs.NCELLS, gs.NCELLS_D, nx, ny}, dist, 0, {0, 0}};
  fp.parts(want.hash);

  const std::string& file = s.wavfl_file;
  if (file_exists(file)) {
    bool ok = false;
    {
      SEQ_RECORD_READER in(file);
      Head h{};
      ok = in.ok() && in.record(&h.nvals, 4) && h.nvals == want.nvals &&
           in.record(&h.modnum, 4) && h.modnum == want.modnum && in.record(h.sizes, 16) &&
           std::equal(h.sizes, h.sizes + 4, want.sizes) && in.record(&h.dist, 4) &&
           std::fabs(h.dist - dist) < 0.0001f && in.record(h.hash, 8) &&
           h.hash[0] == want.hash[0] && h.hash[1] == want.hash[1];
      if (ok) {
        DIAG_MESSAGE(" ", "Reading wave-to-flow interpolation coefficients", " ");
        for (int c = 1; c <= nd && ok; ++c) {
          std::int32_t ij[2];
          float wt[4];
          ok = in.record(ij, 8) && in.record(wt, 16);
          // Inside: both indices in the lattice; outside: both negated.
          ok = ok && ((ij[0] >= 1 && ij[0] <= nx && ij[1] >= 1 && ij[1] <= ny) ||
                      (ij[0] <= -1 && ij[0] >= -nx && ij[1] <= -1 && ij[1] >= -ny) ||
                      (ij[0] == 0 && ij[1] == 0));
          for (int k = 0; k < 4 && ok; ++k) ok = std::isfinite(wt[k]);
          if (!ok) break;
          f.wavfl_ij(1, c) = ij[0];
          f.wavfl_ij(2, c) = ij[1];
          for (int k = 0; k < 4; ++k) f.wavfl_w(k + 1, c) = wt[k];
        }
        ok = ok && in.at_end();
      }
    }
    if (ok) {
      wave_grid_covers_flow();
      return;
    }
    reject(file);
  }

  DIAG_MESSAGE("Calculating wave-to-flow interpolation coefficients",
               "   Extrapolation distance: " + fmt_F(dist, 9, 3) + " m");
  if (simple) {
    INTERP_COEF_CART2TEL(nx, ny, s.wave_x0, s.wave_y0, s.wave_angle, w.wg_xc, w.wg_yc, w.wg_dx,
                         w.wg_dy, nd, nd, st.GRID_ORIGIN_X, st.GRID_ORIGIN_Y, st.GRID_ROTATION,
                         grid.x, grid.y, dist, f.wavfl_ij, f.wavfl_w);
  } else if (gs.NCELLS_POLY > 0) {
    INTERP_COEF_CART2TEL_EXT(nx, ny, s.wave_x0, s.wave_y0, s.wave_angle, w.wg_xc, w.wg_yc,
                             w.wg_dx, w.wg_dy, nd, nd, st.GRID_ORIGIN_X, st.GRID_ORIGIN_Y, grid.x,
                             grid.y, dist, f.wavfl_ij, f.wavfl_w);
  }

  if (keep_cache(file, "wave-to-flow"))
    save_cache(file, [&](SEQ_RECORD_WRITER& out) {
      out.record(&want.nvals, 4);
      out.record(&want.modnum, 4);
      out.record(want.sizes, 16);
      out.record(&want.dist, 4);
      out.record(want.hash, 8);
      for (int c = 1; c <= nd; ++c) {
        out.record(&f.wavfl_ij(1, c), 8);
        out.record(&f.wavfl_w(1, c), 16);
      }
    });
  wave_grid_covers_flow();
}

}  // namespace vrx

namespace vrx {

// ---- transfers with the stored coefficients (fill -999) -------------------------

void WAVE_TOFLOW_SCAL(const Array2<float>& wave_field, Array1<float>& flow_field) {
  const Array2<int> mask(wave_field.n1(), wave_field.n2(), 1);
  INTERP_SCAL_CART2TEL(wave_field, mask, wave_forcing.wavfl_ij, wave_forcing.wavfl_w,
                       grid_sizes.NCELLS_D, flow_field, -999.0f, 1);
}

void WAVE_TOFLOW_VEC(const Array2<float>& wx, const Array2<float>& wy, Array1<float>& fx,
                     Array1<float>& fy) {
  const Array2<int> mask(wx.n1(), wx.n2(), 1);
  INTERP_VEC_CART2TEL(wx, wy, mask, wave_forcing.wavfl_ij, wave_forcing.wavfl_w,
                      grid_sizes.NCELLS_D, fx, fy, -999.0f, 1);
}

void WAVE_FROMFLOW_SCAL(const Array1<float>& flow_field, Array2<float>& wave_field, int rule) {
  INTERP_SCAL_TEL2CART(flow_field, flow.iwet, steering_wave.flwav_idx, steering_wave.flwav_w,
                       wave_field, -999.0f, rule);
}

void WAVE_FROMFLOW_VEC(const Array1<float>& fx, const Array1<float>& fy, Array2<float>& wx,
                       Array2<float>& wy, int rule) {
  INTERP_VEC_TEL2CART(fx, fy, flow.iwet, steering_wave.flwav_idx, steering_wave.flwav_w, wx, wy,
                      -999.0f, rule);
}

}  // namespace vrx

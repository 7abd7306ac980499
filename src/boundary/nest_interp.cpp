// Nested boundaries at run time: each record keeps a window of parent time
// levels already carried to its boundary cells. A parent level is carried
// once, when it enters the window; every step then interpolates the window
// in time (order at most 2) and fills wet cells that no parent data reached
// from their neighbours along the string.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/numerics.h"
#include "base/text_format.h"
#include "boundary/boundary.h"
#include "boundary/nest.h"
#include "flow/flow.h"
#include "grid/level_datum.h"
#include "readers/readers.h"

namespace vrx {

namespace {

constexpr float kNoLevel = -999.0f;

bool no_level(float v) { return v == kNoLevel; }

// Column j (from 1) of a (n, levels) array as a span of its n entries.
std::span<const float> column(const Array2<float>& a, int j) {
  return {a.data() + static_cast<std::size_t>(j - 1) * a.n1(), a.n1()};
}
std::span<float> column(Array2<float>& a, int j) {
  return {a.data() + static_cast<std::size_t>(j - 1) * a.n1(), a.n1()};
}

// Weighted mean over the valid (> -90) parent values of column k, each
// taken less `below` first (a parent's level, given above the user's
// datum, comes to the run's reference height before the mean is formed, so
// that the mean is rounded near the water, not hundreds of metres above it).
float spatial_value(int k, const Array2<int>& idx, const Array2<float>& coef, std::span<const float> src,
                    float dflt, double below = 0.0) {
  float s = 0.0f, w = 0.0f;
  const int n = idx(1, k);
  for (int i = 1; i <= n; ++i) {
    const float v = src[static_cast<std::size_t>(idx(i + 1, k) - 1)];
    if (v > -90.0f) {
      s += coef(i, k) * static_cast<float>(static_cast<double>(v) - below);
      w += coef(i, k);
    }
  }
  return w < 1.0e-4f ? dflt : s / w;
}

// Fills the positions for which gap(k) holds from the nearest positions on
// either side that are neither gaps nor without a level; a position with
// neither side keeps its value. Consecutive gaps are interpolated between
// the same two positions. Returns the number of gaps left unfilled and the
// first of them.
template <class Gap>
int fill_gaps(int n, std::span<float> v, Gap gap, int& first_unfilled) {
  int unfilled = 0;
  first_unfilled = 0;
  auto usable = [&](int k) { return !gap(k) && !no_level(v[static_cast<std::size_t>(k - 1)]); };
  int a = 0;  // last usable position before k
  for (int k = 1; k <= n;) {
    if (usable(k)) {
      a = k;
      ++k;
      continue;
    }
    // Positions k..e-1 are not usable; b = e is the next usable one (0: none).
    int e = k;
    while (e <= n && !usable(e)) ++e;
    const int b = e <= n ? e : 0;
    for (int g = k; g < e; ++g) {
      if (!gap(g)) continue;
      float& x = v[static_cast<std::size_t>(g - 1)];
      if (a > 0 && b > 0) {
        const float f = std::clamp(static_cast<float>(g - a) / static_cast<float>(b - a), 0.0f, 1.0f);
        x = (1.0f - f) * v[static_cast<std::size_t>(a - 1)] + f * v[static_cast<std::size_t>(b - 1)];
      } else if (a > 0) {
        x = v[static_cast<std::size_t>(a - 1)];
      } else if (b > 0) {
        x = v[static_cast<std::size_t>(b - 1)];
      } else {
        if (unfilled++ == 0) first_unfilled = g;
      }
    }
    k = e;
  }
  return unfilled;
}

// The series record of one water-level window level, given above the
// user's datum (a cell without a level keeps the mark -999).
void append_levels(const std::string& file, int ncells, float hours, std::span<const float> values) {
  if (level_datum.z == 0.0) {
    OUT_TS_APPEND(file, ncells, hours * 3600.0f, values);
    return;
  }
  std::vector<float> given(values.begin(), values.begin() + ncells);
  for (float& v : given) v = LEVEL_GIVEN(v);
  OUT_TS_APPEND(file, ncells, hours * 3600.0f, given);
}

void append_velocities(const std::string& file, int ncells, float hours, std::span<const float> u,
                       std::span<const float> v) {
  std::vector<float> uv(static_cast<std::size_t>(2 * ncells));
  for (int k = 0; k < ncells; ++k) {
    uv[2 * static_cast<std::size_t>(k)] = u[static_cast<std::size_t>(k)];
    uv[2 * static_cast<std::size_t>(k) + 1] = v[static_cast<std::size_t>(k)];
  }
  OUT_TS_APPEND(file, 2 * ncells, hours * 3600.0f, uv);
}

// The first parent level newer than `newest`; a window that holds none
// cannot advance (the parent's solution stops before the child's time).
int newer_level(int parent_levels, const Array1<float>& parent_times, float newest, const std::string& parent_name) {
  for (int l = 1; l <= parent_levels; ++l)
    if (parent_times(l) > newest) return l;
  DIAG_ERROR("No newer parent solution level for a nested boundary", "  " + parent_name,
             "  Newest level held: " + free_real(newest) + " hrs");
}

}  // namespace

void NEST_SPATIAL_INTERP(int n, int /*nrows*/, const Array2<int>& interp_index, const Array2<float>& interp_coef,
                         float dflt, std::span<const float> source, std::span<float> out) {
  for (int k = 1; k <= n; ++k)
    out[static_cast<std::size_t>(k - 1)] = spatial_value(k, interp_index, interp_coef, source, dflt);
}

void NEST_GAP_FILL(int n, std::span<const int> gap, std::span<float> values) {
  // Reported one by one, each with its position along the string.
  auto is_gap = [&](int k) { return gap[static_cast<std::size_t>(k - 1)] == 1; };
  int first = 0;
  if (fill_gaps(n, values, is_gap, first) == 0) return;
  // A gap stays unfilled only when no entry of the list has a value.
  for (int k = 1; k <= n; ++k)
    if (is_gap(k)) DIAG_WARNING("Could not fill-in gap", "  Boundary String Cell: " + free_int(k));
}

void NEST_WSE_INTERP(int parent_order, const Array1<float>& parent_times, int /*npoints*/,
                     const Array2<float>& parent_levels, int ncells, const Array1<int>& cells,
                     int /*npts_interp*/, const Array2<int>& interp_index, const Array2<float>& interp_coef,
                     int order, Array1<float>& times, Array2<float>& levels, Array1<float>& wse_bc,
                     bool output, const std::string& output_file, bool& started,
                     const std::string& parent_name) {
  const int u = order, K = u + 1;
  const float t = flow_clock.TIME_HOURS;
  // The window holds the levels as the run holds them, above its reference
  // height.
  auto carry = [&](int parent_level, int j) {
    auto src = column(parent_levels, parent_level);
    auto dst = column(levels, j);
    for (int k = 1; k <= ncells; ++k)
      dst[static_cast<std::size_t>(k - 1)] = spatial_value(k, interp_index, interp_coef, src, kNoLevel, level_datum.z);
  };

  // Start of the window: the parent's first K levels.
  if (!started) {
    for (int j = 1; j <= K; ++j) {
      carry(j, j);
      times(j) = parent_times(j);
    }
    started = true;
    if (output) {
      OUT_TS_CREATE(output_file, "Boundary WSE", "Unassigned", ncells, 0, flow_clock.START_SERIAL_DAY);
      for (int j = 1; j <= K; ++j) append_levels(output_file, ncells, times(j), column(levels, j));
    }
  }

  // Advance while the time has passed the window's level max(u, 2).
  while (t > times(std::max(u, 2))) {
    for (int j = 1; j <= u; ++j) {
      times(j) = times(j + 1);
      std::copy_n(column(levels, j + 1).data(), ncells, column(levels, j).data());
    }
    const int L = newer_level(parent_order + 1, parent_times, times(K), parent_name);
    times(K) = parent_times(L);
    carry(L, K);
    if (output) append_levels(output_file, ncells, times(K), column(levels, K));
  }

  // Time interpolation over the levels that hold a value.
  if (t <= times(1) + 1.0e-5f) {
    std::copy_n(column(levels, 1).data(), ncells, wse_bc.data());
  } else if (t >= times(K)) {
    std::copy_n(column(levels, K).data(), ncells, wse_bc.data());
  } else {
    std::array<float, 3> w{};
    int m = 0, s = 1;
    plagr_fit(std::span<const float>(times.data(), static_cast<std::size_t>(K)), t, w, u, m, s);
    for (int k = 1; k <= ncells; ++k) {
      float sum = 0.0f, wsum = 0.0f;
      for (int j = 0; j <= m; ++j) {
        const float v = levels(k, s + j);
        if (!no_level(v)) {
          sum += w[static_cast<std::size_t>(j)] * v;
          wsum += w[static_cast<std::size_t>(j)];
        }
      }
      wse_bc(k) = std::fabs(wsum) < 1.0e-15f ? kNoLevel : sum / wsum;
    }
  }

  // Gap fill: wet cells without a level take the level interpolated along
  // the string between their nearest cells with one.
  int first = 0;
  fill_gaps(ncells, std::span<float>(wse_bc.data(), static_cast<std::size_t>(ncells)),
            [&](int k) { return no_level(wse_bc(k)) && flow.iwet(cells(k)) == 1; }, first);
}

void NEST_VEL_INTERP(int parent_order, const Array1<float>& parent_times, int /*npoints*/,
                     const Array2<float>& parent_u, const Array2<float>& parent_v, int ncells,
                     int npts_interp, const Array2<int>& interp_index, const Array2<float>& interp_coef,
                     int order, Array1<float>& times, Array2<float>& u_levels, Array2<float>& v_levels,
                     Array1<float>& u_bc, Array1<float>& v_bc, bool output, const std::string& output_file,
                     bool& started, const std::string& parent_name) {
  const int u = order, K = u + 1;
  const float t = flow_clock.TIME_HOURS;
  auto carry = [&](int parent_level, int j) {
    auto su = column(parent_u, parent_level), sv = column(parent_v, parent_level);
    auto du = column(u_levels, j), dv = column(v_levels, j);
    for (int k = 1; k <= ncells; ++k) {
      du[static_cast<std::size_t>(k - 1)] = spatial_value(k, interp_index, interp_coef, su, 0.0f);
      dv[static_cast<std::size_t>(k - 1)] = spatial_value(k, interp_index, interp_coef, sv, 0.0f);
    }
  };

  if (!started) {
    for (int j = 1; j <= K; ++j) {
      carry(j, j);
      times(j) = parent_times(j);
    }
    started = true;
    if (output) {
      OUT_TS_CREATE(output_file, "Boundary Vel", "Unassigned", 2 * ncells, 0, flow_clock.START_SERIAL_DAY);
      for (int j = 1; j <= K; ++j)
        append_velocities(output_file, ncells, times(j), column(u_levels, j), column(v_levels, j));
    }
  }

  while (t > times(std::max(u, 2))) {
    for (int j = 1; j <= u; ++j) {
      times(j) = times(j + 1);
      std::copy_n(column(u_levels, j + 1).data(), ncells, column(u_levels, j).data());
      std::copy_n(column(v_levels, j + 1).data(), ncells, column(v_levels, j).data());
    }
    const int L = newer_level(parent_order + 1, parent_times, times(K), parent_name);
    times(K) = parent_times(L);
    carry(L, K);
    if (output) append_velocities(output_file, ncells, times(K), column(u_levels, K), column(v_levels, K));
  }

  if (t <= times(1)) {
    std::copy_n(column(u_levels, 1).data(), ncells, u_bc.data());
    std::copy_n(column(v_levels, 1).data(), ncells, v_bc.data());
  } else if (t >= times(K)) {
    std::copy_n(column(u_levels, K).data(), ncells, u_bc.data());
    std::copy_n(column(v_levels, K).data(), ncells, v_bc.data());
  } else {
    std::array<float, 3> w{};
    int m = 0, s = 1;
    plagr_fit(std::span<const float>(times.data(), static_cast<std::size_t>(K)), t, w, u, m, s);
    for (int k = 1; k <= ncells; ++k) {
      float su = 0.0f, sv = 0.0f;
      for (int j = 0; j <= m; ++j) {
        su += w[static_cast<std::size_t>(j)] * u_levels(k, s + j);
        sv += w[static_cast<std::size_t>(j)] * v_levels(k, s + j);
      }
      u_bc(k) = su;
      v_bc(k) = sv;
    }
  }

  // Large forcing velocities: one report per call, naming the first cell.
  int nlarge = 0, first = 0;
  for (int k = 1; k <= ncells; ++k)
    if (std::fabs(u_bc(k)) > 3.0f || std::fabs(v_bc(k)) > 3.0f)
      if (nlarge++ == 0) first = k;
  if (nlarge > 0) {
    std::string idx = "   Interpolation Index:", cof = "   Interpolation Coeff:";
    for (int i = 1; i <= npts_interp + 1; ++i) idx += " " + free_int(interp_index(i, first));
    for (int i = 1; i <= npts_interp; ++i) cof += " " + free_real(interp_coef(i, first));
    DIAG_WARNING("Large forcing velocities found", "   Cell: " + free_int(first),
                 "   Velocities: " + free_real(u_bc(first)) + " " + free_real(v_bc(first)), idx, cof,
                 "   Cells above 3 m/s: " + free_int(nlarge));
  }
}

void NEST_EVAL() {
  const float t = flow_clock.TIME_HOURS;
  const float r = flow_clock.RAMP_FACTOR;
  for (auto& p : bnd.bcparent) {
    BOUND_WSE_FILE_READ(p, t);
    if (p.usevel) BOUND_VEL_FILE_READ(p, t);
  }
  auto name_of = [](const BC_PARENT_TYPE& p) -> const std::string& {
    return p.ctlfile.empty() ? p.gridfile : p.ctlfile;
  };

  // Levels, then offset and ramp; a cell that no parent level reached keeps
  // its own water level (zero gradient across the boundary face), reported
  // once per boundary.
  auto finish_wse = [&](auto& nr) {
    int missing = 0, first = 0;
    for (int j = 1; j <= nr.ncells; ++j) {
      if (no_level(nr.wsebnd(j))) {
        if (missing++ == 0) first = j;
        nr.wsebnd(j) = flow.eta(nr.cells(j));
      } else {
        nr.wsebnd(j) = r * (nr.wsebnd(j) + nr.wseoffset) + (1.0f - r) * nr.wsebnd0(j);
      }
    }
    if (missing > 0 && !nr.unfilled_warned) {
      nr.unfilled_warned = true;
      DIAG_WARNING("Could not fill-in gap", "  Boundary String Cell: " + free_int(first),
                   "  Nested boundary ID: " + free_int(nr.idnum),
                   "  Cells without parent data: " + free_int(missing),
                   "  These cells keep their own water level");
    }
  };

  for (auto& nr : bnd.bcnestwse) {
    const BC_PARENT_TYPE& p = rec(bnd.bcparent, nr.iparent);
    NEST_WSE_INTERP(p.nti, p.times, p.npcells, p.wsevals, nr.ncells, nr.cells, nr.nintp, nr.intpcell,
                    nr.intpwgt, nr.nti, nr.times, nr.wsevals, nr.wsebnd, nr.wseout, nr.wseoutfile,
                    nr.wse_started, name_of(p));
    finish_wse(nr);
  }
  for (auto& nr : bnd.bcnestwsevel) {
    const BC_PARENT_TYPE& p = rec(bnd.bcparent, nr.iparent);
    NEST_WSE_INTERP(p.nti, p.times, p.npcells, p.wsevals, nr.ncells, nr.cells, nr.nintp, nr.intpcell,
                    nr.intpwgt, nr.nti, nr.times, nr.wsevals, nr.wsebnd, nr.wseout, nr.wseoutfile,
                    nr.wse_started, name_of(p));
    finish_wse(nr);
    NEST_VEL_INTERP(p.ntivel, p.veltimes, p.npcells, p.uvals, p.vvals, nr.ncells, nr.nintp, nr.intpcell,
                    nr.intpwgt, nr.ntivel, nr.veltimes, nr.uvals, nr.vvals, nr.ubnd, nr.vbnd, nr.velout,
                    nr.veloutfile, nr.vel_started, name_of(p));
    for (int j = 1; j <= nr.ncells; ++j) {
      nr.ubnd(j) = r * nr.ubnd(j) + (1.0f - r) * nr.ubnd0(j);
      nr.vbnd(j) = r * nr.vbnd(j) + (1.0f - r) * nr.vbnd0(j);
    }
  }
}

}  // namespace vrx

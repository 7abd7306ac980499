// The flow state: defaults of the settings and the clock, creation and
// release of the flow arrays, the end-of-step level shift and the wall-face
// list.
#include <algorithm>
#include <cstring>

#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"

namespace vrx {

// Keeps the time levels of the flow in the global `flow` and moves them on once per step. The
// arrays take their extents from grid_sizes, and the scheme, turbulence model and time order
// decide which optional ones exist, so grid and settings must be final before FLOW_ALLOC.
// FLOW_UPDATE then relies on array sizes to tell which levels and corrections to shift or clear.
// WALL_FACES_BUILD works apart from this, on the grid connectivity alone.
const std::array<const char*, 6> TURBULENCE_MODEL_NAMES = {
    "CONSTANT", "FALCONER", "PARABOLIC", "SUBGRID-WU", "MIXING-LENGTH", "SUBGRID"};

// Without a run_mode hook the mode is 2, which flow_waves_present reads as a run without waves.
int flow_run_mode() { return flow_hooks.run_mode ? flow_hooks.run_mode() : 2; }
bool flow_waves_present() { return flow_run_mode() >= 3; }

void FLOW_DEFAULTS() {
  flow_settings = FLOW_SETTINGS{};
  flow_clock = FLOW_CLOCK{};
  wall_faces = WALL_FACES{};
  // The epoch outlives the reset and moves on by one, so it never falls back to a value used
  // before the reset.
  const long epoch = flow_step_work.step_epoch;
  flow_step_work = FLOW_STEP_WORK{};
  flow_step_work.step_epoch = epoch + 1;
}

namespace {
std::size_t cells_extent() { return static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0)); }
// At least one face per cell, so the face arrays keep a non-zero first extent even on an empty
// grid.
std::size_t faces_extent() { return static_cast<std::size_t>(std::max(grid_sizes.NMAXFACES, 1)); }
}  // namespace

void FLOW_ALLOC() {
  const std::size_t nd = cells_extent();
  const std::size_t nf = faces_extent();
  FLOW_STATE& f = flow;
  // Both wet/dry levels start at 1 in every cell, while the edge flags start at 0.
  f.iwet.assign(nd, 1);
  f.iwet1.assign(nd, 1);
  f.iwetedge.assign(nd, 0);
  for (Array2<float>* a : {&f.flux, &f.flux1, &f.pk, &f.hk, &f.pk1, &f.hk1}) a->assign(nf, nd, 0.0f);
  for (Array1<float>* a : {&f.p, &f.p1, &f.dpx, &f.dpy, &f.eta, &f.uv, &f.h, &f.h1, &f.u, &f.u1,
                           &f.dux, &f.duy, &f.v, &f.v1, &f.dvx, &f.dvy, &f.su, &f.sv, &f.sp, &f.dux1, &f.duy1,
                           &f.dvx1, &f.dvy1, &f.dpx1, &f.dpy1})
    a->assign(nd, 0.0f);
  // Under the other schemes these arrays are not sized here; FLOW_UPDATE compares the size of pp
  // with that of u before it clears them.
  if (flow_settings.SOLUTION_SCHEME == 0) {
    f.acoef.assign(nf, nd, 0.0f);
    for (Array1<float>* a :
         {&f.spu, &f.spv, &f.su0u, &f.su0v, &f.su0pp, &f.sp0uv, &f.sp0pp, &f.pp, &f.dppx, &f.dppy,
          &f.anbap, &f.dcoef, &f.ddcoefx, &f.ddcoefy, &f.uhat, &f.duhatx, &f.duhaty, &f.vhat,
          &f.dvhatx, &f.dvhaty, &f.RESID_P, &f.RESID_U, &f.RESID_V, &f.ddcoefx1, &f.ddcoefy1, &f.duhatx1,
          &f.duhaty1, &f.dvhatx1, &f.dvhaty1})
      a->assign(nd, 0.0f);
    // The third time level exists only for the implicit scheme with TIME_ORDER 2. h2 copies the h
    // zeroed above, so it gets the same extent, which FLOW_UPDATE checks.
    if (flow_clock.TIME_ORDER == 2) {
      for (Array1<float>* a : {&f.u2, &f.v2, &f.p2}) a->assign(nd, 0.0f);
      f.h2 = f.h;
    }
  }
  f.p8.assign(nd, 0.0);
  f.p81.assign(nd, 0.0);
  f.vis.assign(nd, 0.0f);
  f.vis1.assign(nd, 0.0f);
  for (Array2<float>* a : {&f.viskflow, &f.visk, &f.viskflow1, &f.visk1}) a->assign(nf, nd, 0.0f);
  if (flow_settings.TURBULENCE_MODEL == 4) f.dwall.assign(nd, 1.0e8f);
  f.us.assign(nd, 0.0f);
  f.vs.assign(nd, 0.0f);
  f.work_flag.assign(nd, 0);
  f.work_cell.assign(nd, 0.0f);
  f.front_run.assign(nd, 0.0f);
  f.work_list.clear();
  // Room for one entry per cell up front, so filling the list up to nd entries does not reallocate
  // it.
  f.work_list.reserve(nd);
  f.open_candidates.clear();
  f.open_candidates_wet.clear();
  f.allocated = true;
}

void FLOW_DEALLOC() {
  // The wave flux velocities and the Coriolis parameter live to the end of
  // the process.
  Array1<float> us = std::move(flow.us), vs = std::move(flow.vs), fcor = std::move(flow.fcor);
  // The assignment drops every array still in `flow`, so the three kept ones have to be moved out
  // before it and back after it. A later FLOW_ALLOC zeroes us and vs again but leaves fcor as it
  // is.
  flow = FLOW_STATE{};
  flow.us = std::move(us);
  flow.vs = std::move(vs);
  flow.fcor = std::move(fcor);
}

namespace {
// dst = src over the whole array (same extents), one contiguous block per
// thread.
template <class T>
void copy_block(const T* src, T* dst, long n) {
  // Every thread of the team passes the same arguments, so either all return here or all reach the
  // loop, as a work-sharing loop requires.
  if (n <= 0 || src == nullptr || dst == nullptr) return;
#pragma omp for schedule(static)
  for (long i = 0; i < n; ++i) dst[i] = src[i];
}
template <class T>
void zero_block(T* dst, long n) {
  if (n <= 0 || dst == nullptr) return;
#pragma omp for schedule(static)
  for (long i = 0; i < n; ++i) dst[i] = T(0);
}
}  // namespace

void FLOW_UPDATE() {
  FLOW_CLOCK& c = flow_clock;
  c.DT_PREV = c.HYDRO_TIMESTEP;
  FLOW_STATE& f = flow;
  // The smaller extent of the two levels bounds the copies; if either is unallocated, nd is 0 and
  // the blocks return at once.
  const long nd = static_cast<long>(std::min(f.u.size(), f.u1.size()));
  const long nfl = static_cast<long>(std::min(f.flux.n1() * f.flux.n2(),
                                              f.flux1.n1() * f.flux1.n2()));
  // The emptiness test matters because two unallocated arrays also have equal sizes. With a
  // weighting factor of 1.0e-4 or less the third level is left unshifted even where it exists.
  const bool older = flow_settings.IMPLICIT_WEIGHTING_FACTOR > 1.0e-4f && f.u2.size() == f.u1.size() &&
                     f.h2.size() == f.h1.size() && !f.u2.empty();
  const bool implicit = flow_settings.SOLUTION_SCHEME == 0 && f.pp.size() == f.u.size();
  PARALLEL_REGION(nd >= kParallelMinVector, [&] {
    // The oldest level goes first, or u1 would be overwritten before it is saved: u, u1, u2 = 3,
    // 2, 1 becomes 3, 2, 2 here and 3, 3, 2 after the copies below.
    if (older) {
      copy_block(f.u1.data(), f.u2.data(), nd);
      copy_block(f.v1.data(), f.v2.data(), nd);
      copy_block(f.p1.data(), f.p2.data(), nd);
      copy_block(f.h1.data(), f.h2.data(), nd);
    }
    // (the implicit barrier of the loops above orders the two levels)
    copy_block(f.iwet.data(), f.iwet1.data(), nd);
    copy_block(f.flux.data(), f.flux1.data(), nfl);
    copy_block(f.u.data(), f.u1.data(), nd);
    copy_block(f.v.data(), f.v1.data(), nd);
    copy_block(f.p.data(), f.p1.data(), nd);
    if (f.p8.size() == static_cast<std::size_t>(nd) && f.p81.size() == f.p8.size()) {
#pragma omp for schedule(static)
      for (long i = 1; i <= nd; ++i) f.p81(i) = FLOW_P8(f.p, f.p8, i);
    }
    copy_block(f.h.data(), f.h1.data(), nd);
    // Cleared so that the next step does not start from the values this one ended with.
    if (implicit) {
      zero_block(f.pp.data(), nd);
      zero_block(f.dppx.data(), nd);
      zero_block(f.dppy.data(), nd);
    }
  });
  // Levels of the transported scalars.
  if (flow_step_hooks.SED_UPDATE) flow_step_hooks.SED_UPDATE();
  if (flow_step_hooks.SAL_UPDATE) flow_step_hooks.SAL_UPDATE();
}

void WALL_FACES_BUILD(const Array1<int>& ghost_free) {
  const int n = grid_sizes.NCELLS;
  const int nd = grid_sizes.NCELLS_D;
  WALL_FACES& w = wall_faces;
  w = WALL_FACES{};
  auto listed = [&](int c, int k) {
    const int nb = grid.cell2cell(k, c);
    // Only neighbours numbered past NCELLS count: with NCELLS 100 and NCELLS_D 120, cells 101 to
    // 120 whose ghost_free is 1. The range test comes first, so ghost_free is never read outside
    // it.
    return nb > n && nb <= nd && ghost_free(nb) == 1;
  };
  int count = 0;
  // A first pass counts, so the lists are sized exactly; the second must use the same test and
  // loops to fill them. A cell appears once for each of its faces that qualifies.
  for (int c = 1; c <= n; ++c)
    for (int k = 1; k <= grid.ncface(c); ++k) count += listed(c, k);
  w.nwallfaces = count;
  w.wall_cell.assign(count, 0);
  w.wall_face.assign(count, 0);
  int j = 0;
  for (int c = 1; c <= n; ++c)
    for (int k = 1; k <= grid.ncface(c); ++k)
      if (listed(c, k)) {
        // Advanced before use because the lists are indexed from 1.
        ++j;
        w.wall_cell(j) = c;
        w.wall_face(j) = k;
      }
}

}  // namespace vrx

// Avalanching: a bed slope between two neighbouring cells that is steeper
// than the angle of repose slides, the upper cell losing what the lower
// gains, until no face is steeper than the critical slope or the sweep limit
// is reached. Every sweep computes the exchanges of all faces from the same
// working bed and applies them together, a share AVALANCHE_RELAX of the way.
//
// Faces are visited in three passes. Regular (simple) cells visit their
// west (4) and south (3) faces, so each face between two of them is seen
// once, and exchange a height change weighted by the neighbour's width;
// joint and polygon cells visit the faces they own and exchange by area,
// which brings the slope exactly to the critical one and keeps the volume.
//
// The working bed is held in 8 bytes: a call may apply hundreds of sweeps to
// a bed several metres from zero, and a 4-byte bed rounds every application
// (a pit relaxed over 300 sweeps on a mesh lost 6e-6 of the moved volume).
#include <omp.h>

#include <cmath>
#include <limits>

#include "base/diag.h"
#include "base/text_format.h"
#include "grid/grid_data.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"

namespace vrx {

namespace {
using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index
constexpr int kAvalancheParCells = 2000;

std::string sweep_line(int n, int count) { return fmt_X(12) + fmt_I(n, 8) + fmt_X(3) + fmt_I(count, 9); }

// Height change of the upper cell's side for a steep face, as the slope's
// excess over the critical slope; 0 when the face is not steep or its upper
// cell lies at or below its hard bottom.
struct Steep {
  bool steep = false;
  float excess = 0.0f;  // s + Sc (cell u upper) or s - Sc (neighbour upper)
};
inline Steep steep_face(double zu, double zv, float d, float hbu, float hbv, float sc, float trig) {
  const float s = static_cast<float>((zv - zu) / d);
  if (s < -trig && zu > hbu) return {true, s + sc};
  if (s > trig && zv > hbv) return {true, s - sc};
  return {};
}
}  // namespace

void AVALANCHE() {
  const SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D, nf = grid_sizes.NMAXFACES;
  const int maxit = p.AVALANCHE_MAX_ITERATIONS;
  if (n <= 0 || maxit <= 0) return;
  const float sc = p.REPOSE_ANGLE, trig = sc + 0.0001f, r = p.AVALANCHE_RELAX;
  SED_BED_WORK& w = sed_bed_work;
  if (w.zbav.size() != U(nd)) w.zbav.assign(U(nd), 0.0);
  if (w.dzbav_face.n1() != U(nf) || w.dzbav_face.n2() != U(nd)) w.dzbav_face.assign(U(nf), U(nd), 0.0f);
  Array1<double>& zbav = w.zbav;
  Array2<float>& slot = w.dzbav_face;
  const float none = -std::numeric_limits<float>::infinity();
  const bool hard = c.hardbot.size() >= U(nd);
  auto hb = [&](int i) { return hard ? c.hardbot(U(i)) : none; };
  const int nsimple = grid_sizes.NCELLS_POLY == 0 ? grid_sizes.NCELLS_SIMPLE : 0;
  const int njoint = grid_sizes.NCELLS_POLY == 0 ? grid_sizes.NCELLS_JOINT : 0;
  const int npoly = grid_sizes.NCELLS_POLY;
  const bool par = n > kAvalancheParCells;

#pragma omp parallel for schedule(static) if (par)
  for (int i = 1; i <= nd; ++i) {
    zbav(U(i)) = g.zb(U(i));
    for (int k = 1; k <= nf; ++k) slot(U(k), U(i)) = 0.0f;
  }

  // One face by the area rule: the slope brought to the critical slope with
  // area times height change summing to zero over the two cells.
  auto area_face = [&](int u, int k) {
    const int v = g.cell2cell(U(k), U(u));
    if (v > n) return 0;
    const Steep st = steep_face(zbav(U(u)), zbav(U(v)), g.dcc(U(k), U(u)), hb(u), hb(v), sc, trig);
    if (!st.steep) return 0;
    const float au = g.areap(U(u)), av = g.areap(U(v));
    const float H = g.dcc(U(k), U(u)) * st.excess / (au + av);
    slot(U(k), U(u)) = av * H;
    slot(U(g.FACE_BACK(U(k), U(u))), U(v)) = -au * H;
    return 1;
  };
  auto owned_faces = [&](int u) {
    int cnt = 0;
    for (int m = 1; m <= g.FACE_OWN_COUNT(U(u)); ++m) cnt += area_face(u, g.FACE_OWN_LIST(U(m), U(u)));
    return cnt;
  };
  // Joint cells marked, so that a regular cell also visits its east and
  // north faces towards a joint cell: a face a regular cell owns is seen by
  // no joint cell, and would otherwise never be relaxed.
  std::vector<char>& joint = w.joint_flag;
  joint.assign(U(nd) + 1, 0);
  for (int m = 1; m <= njoint; ++m) joint[U(g.CELL_JOINT_IDS(U(m)))] = 1;

  bool any = false;
  int sweep = 0, last = -1;
  for (sweep = 1; sweep <= maxit; ++sweep) {
    int count = 0;
#pragma omp parallel if (par)
    {
#pragma omp for schedule(static) reduction(+ : count)
      for (int m = 1; m <= nsimple; ++m) {
        const int u = g.CELL_SIMPLE_IDS(U(m));
        // West (4) then south (3) neighbour; sizes along x, then along y.
        for (int k = 4; k >= 3; --k) {
          const int v = g.cell2cell(U(k), U(u));
          if (v > n) continue;
          if (joint[U(v)]) {
            count += area_face(u, k);
            continue;
          }
          const Steep st = steep_face(zbav(U(u)), zbav(U(v)), g.dcc(U(k), U(u)), hb(u), hb(v), sc, trig);
          if (!st.steep) continue;
          const float b = 0.5f * st.excess;
          const Array1<float>& size = k == 4 ? g.CELL_DX : g.CELL_DY;
          slot(U(k), U(u)) = size(U(v)) * b;
          slot(U(g.FACE_BACK(U(k), U(u))), U(v)) = -size(U(u)) * b;
          ++count;
        }
        // Faces towards joint cells go by the area rule, whichever side owns them.
        if (njoint > 0)
          for (int k = 2; k >= 1; --k) {
            const int v = g.cell2cell(U(k), U(u));
            if (v <= n && joint[U(v)]) count += area_face(u, k);
          }
      }
#pragma omp for schedule(static) reduction(+ : count)
      for (int m = 1; m <= njoint; ++m) count += owned_faces(g.CELL_JOINT_IDS(U(m)));
#pragma omp for schedule(static) reduction(+ : count)
      for (int u = 1; u <= npoly; ++u) count += owned_faces(u);
    }
    last = count;
    if (count == 0) break;
#pragma omp parallel for schedule(static) if (par)
    for (int i = 1; i <= n; ++i) {
      float s = 0.0f;
      for (int k = 1; k <= g.ncface(U(i)); ++k) {
        s += slot(U(k), U(i));
        slot(U(k), U(i)) = 0.0f;
      }
      zbav(U(i)) += static_cast<double>(r * s);
    }
    if (!any) DIAG_MESSAGE(" Avalanching:  Iteration    Number", sweep_line(sweep, count));
    else if (sweep % 50 == 0) DIAG_MESSAGE(sweep_line(sweep, count));
    any = true;
  }
  if (!any) return;
  if (last == 0 && sweep < maxit && sweep % 50 != 0) DIAG_MESSAGE(sweep_line(sweep, 0));

  const int ns = p.nsed;
  const bool classes = ns > 1 && c.dzbk.n2() >= U(ns) && !c.pbk.empty();
  float best = -1.0f, bestdz = 0.0f;
  int bestcell = 0;
#pragma omp parallel if (par)
  {
    float tb = -1.0f, tdz = 0.0f;
    int tc = 0;
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      const float znew = static_cast<float>(zbav(U(i))), dz = znew - g.zb(U(i));
      c.dzb(U(i)) += dz;
      if (classes)
        for (int k = 1; k <= ns; ++k) c.dzbk(U(i), U(k)) += c.pbk[0](U(i), U(k)) * dz;
      g.zb(U(i)) = znew;
      if (std::fabs(dz) > tb) {
        tb = std::fabs(dz);
        tdz = dz;
        tc = i;
      }
    }
    // The largest change; on ties the lowest cell.
#pragma omp critical(sed_avalanche_max)
    if (tc > 0 && (tb > best || (tb == best && tc < bestcell))) {
      best = tb;
      bestdz = tdz;
      bestcell = tc;
    }
  }
  const bool mapped = g.CELL_ACT2FULL.size() >= U(bestcell) && g.CELL_ACT2FULL(U(bestcell)) > 0;
  const int id = mapped ? g.CELL_ACT2FULL(U(bestcell)) : bestcell;
  DIAG_MESSAGE("   dzbav(" + fmt_I(id, 6) + ") = " + fmt_F(bestdz, 9, 5));
}

}  // namespace vrx

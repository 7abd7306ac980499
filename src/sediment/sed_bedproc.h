// Bed processes of the sediment step: the bed change of a bed of several
// size classes with sorting of the mixing layer, the layers below it,
// avalanching of slopes steeper than the angle of repose, the transport by
// waves along their direction, and the sharing of a wet cell's erosion with
// the steep dry bank beside it.
//
// Order in a sediment step (several classes):
//   inside the coupling iterations, after the concentrations are solved:
//     BEDSLOPE (when on), SED_WAVE_TRANSPORT (when on), BEDCHANGESORT
//     (pbk_err set to 0 before each iteration, read after it);
//   after the iterations: BEDGRAD (composition active), the bed update,
//     AVALANCHE (morphology active and avalanching on);
//   at the end of the step SED_LAYERS_UPDATE (pbk1 and db1 take the step's
//     values), or SED_LAYERS_RESTORE when the step is repeated;
//   SED_COMPOSITION_FREEZE where the bed may not change in the step.
// SED_DRYEROSION_REDIST is offered for a step that wants it; no run calls it.
//
// The layer stack of a cell: layer 1 the mixing layer (fractions pbk[0],
// thickness db(i,1)), layer 2 takes up the movement of the mixing layer's
// bottom, layer N = nlay the bottom layer, an unlimited substrate.
//
//      bed  ----------------  zb
//           | 1 mixing     |  db(i,1)   pbk[0](i,k)
//           |--------------|  <- bottom moves by E = dzb - db(i,1) + db1(i,1)
//           | 2            |  db(i,2)   pbk[1](i,k)
//           | ...          |
//           | N bottom     |  db(i,N)   pbk[N-1](i,k)
//
// Work storage lives in sed_bed_work; each routine sizes what it uses on its
// first call of a run (the thread count and class count of the run), so a
// time step allocates nothing.
#pragma once
#include <vector>

#include "base/arrays.h"

namespace vrx {

struct SED_BED_WORK {
  std::vector<float> sort;    // BEDCHANGESORT: four (cell, class) and four cell vectors
  // BEDSLOPE: the owned faces (cells, coefficient slots, weight, wetted
  // width), the coefficient of each, D over each cell's area.
  std::vector<int> slope_p, slope_q, slope_own, slope_back;
  std::vector<float> slope_w, slope_g, slope_a, slope_r;
  bool slope_kept = false;  // formed in this step's iterations (sed_step.keep_faces)
  std::vector<float> grad;    // BEDGRAD: the old and new layer stack of one cell per thread
  Array1<double> zbav;        // AVALANCHE: the working bed (NCELLS_D), 8-byte (see AVALANCHE)
  Array2<float> dzbav_face;   // AVALANCHE: height change asked through each face slot
  std::vector<char> joint_flag;  // AVALANCHE: joint cells of the grid
  std::vector<char> dry_flag;  // SED_DRYEROSION_REDIST: dry cells that took erosion
  // Cells of the run in which BEDGRAD repeated the bottom layer (the layer
  // stack then gains the bottom layer's thickness), and in which an emptied
  // layer 2 took up the layer below first.
  long long bottom_repeats = 0;
  long long layer2_refills = 0;
};
inline SED_BED_WORK sed_bed_work;

// Work storage released and the counters cleared (a new run).
void SED_BED_WORK_RESET();

// Bed change of every class and new mixing-layer fractions, solved together
// per wet cell; dzb, dzbk, pbk[0] and pbkex rewritten; pbk_err raised to the
// largest fraction change of the call. Dry cells: dzb and dzbk 0.
void BEDCHANGESORT();
// After the outer iterations: each class's bed change in every wet cell as
// the sand its water exchanged in the last solve, so that the bed gives and
// takes what the water took and gave also where the iterations stopped
// before the fractions settled.
void BEDCHANGESORT_CLOSE();

// Layers 2..N after the step's movement of the mixing layer's bottom:
// layer 2 takes it up and the stack is split, merged and shifted so that
// layer 2 stays within BED_LAYERS_MIN_THICKNESS..BED_LAYERS_MAX_THICKNESS.
// A step that would empty layer 2 first merges the layers below into it.
void BEDGRAD();

// Mixing-layer fractions and layer thicknesses of the step become the
// previous level (end of step), or return to it (a repeated step).
void SED_LAYERS_UPDATE();
void SED_LAYERS_RESTORE();
// A step in which the bed may not change leaves the surface composition as
// it was: the mixing-layer fractions return to pbk1.
void SED_COMPOSITION_FREEZE();
// A cell whose bed is held (no bed change this iteration): its mixing layer
// neither deposits nor erodes, so its fractions are those of the previous
// level with only the exchange through the layer's bottom that the change
// of the mixing-layer thickness brings.
void SED_COMPOSITION_HOLD(int cell);

// The largest change of a mixing-layer fraction over the step among the wet
// cells, d = pbk1 - pbk (previous minus current) with its sign, and its
// active cell; the first cell (and class) in order on ties; 0 and cell 1
// when nothing changed.
void SED_FRACTION_CHANGE_MAX(int& cell, float& d);

// Relaxes every face steeper than the critical slope by sweeps over the
// faces, moving sediment from the upper to the lower cell; zb, dzb and (with
// several classes) dzbk include the change on return.
void AVALANCHE();

// Wave-induced transport of every class along the wave direction: Qws from
// QwsP and the mixing-layer fractions, face coefficients in flow.acoef, and
// the upwind divergence taken from Sb (a cell that exports loses bed).
void SED_WAVE_TRANSPORT();

// Part of the erosion of a wet cell moved to the steep dry cells beside it.
void SED_DRYEROSION_REDIST();

}  // namespace vrx

// The sediment transport model's entry points and its time step.
//
// Run control (the card chain): SED_DEFAULTS (sed_data.h), SED_CARDS, then
// with CALC_SEDIMENT_TRANSPORT ON SED_INIT, and SED_SUMMARY in every run.
// Each flow time step, after FLOW_IMP: SED_IMP; at the end of the step
// FLOW_UPDATE calls SED_UPDATE (flow_step_hooks), and a step that is redone
// with a smaller time step calls SED_RESTORE first.
//
// SED_IMP runs in three stages:
//   SED_STEP_PREPARE   hiding, capacity, mixing, face diffusivity, inflow
//                      conditions, switches, adaptation, total-load factors
//   SED_STEP_ITERATE   outer iterations: per class the concentration system
//                      (COEFFSOURCESINK_C, deferred correction, boundary
//                      links, structures), SOLVE, clamp, gradients; then the
//                      bed-change terms and the bed change; convergence test
//   SED_STEP_FINISH    bed update (zb, slopes, face beds, depths), step
//                      statistics and balance, boundary bed copy.
// A bed of one grain size (SINGLE_SIZE_BED) takes the plain bed change
// (BEDCHANGE). A bed of several size classes sorts: each step the mixing
// layer's thickness (MIXING_LAYER), the class bed changes and the surface
// fractions solved together (BEDCHANGESORT), the layers below following the
// mixing layer's bottom (BEDGRAD) and D50/D90 of the new surface
// (SEDPERCENTILE). Either bed may relax its slopes steeper than the angle of
// repose (AVALANCHE) and take the wave-induced transport (SED_WAVE_TRANSPORT)
// into its bed source. The dry-bank erosion share (SED_DRYEROSION_REDIST) is
// built and called by no step.
#pragma once
#include <string>
#include <string_view>

#include <vector>

#include "base/arrays.h"
#include "solvers/solve.h"

namespace vrx {

// ---- run control -----------------------------------------------------------------
void SED_CARDS(std::string_view card, bool& found);
void SED_INIT();
void SED_SUMMARY();
void SED_IMP();
// Level shift at the end of a step (Ctk -> Ctk1 -> Ctk2, btk likewise,
// zb -> zb1) and the restore of a redone step (zb, Ctk, btk).
void SED_UPDATE();
void SED_RESTORE();
// The inflow series of flux boundaries and sources (set-up).
void SED_BOUND_INIT();

// Per-step state of the sediment step.
struct SED_STEP_STATE {
  bool composition_active = false;  // bed composition updated this step
  int iterations = 0;               // outer iterations of the last step
  float Ctk_res = 0.0f;             // concentration residual of the last iteration
  int nan_clamped = 0;              // concentrations that were not a number, last step
  // Face diffusivity of the concentration equation (NMAXFACES, NCELLS_D):
  // the flow's face viscosity over the Schmidt number plus the constant.
  Array2<float> visk;
  // Rounding remainders of the bed: what a 4-byte zb could not take of the
  // changes so far (m), carried into the next update.
  Array1<double> zb_carry, zb_carry1;  // current step, end of the previous step
  // Work: the concentration of one class as a vector for SOLVE and the
  // gradients; the per-cell residual of the solve.
  Array1<float> phi, res, gx, gy;
  // The capacity of each class as the step formed it (NCELLS_D, classes),
  // which the bed's limit cuts anew in every outer iteration (into
  // CtstarP), and, for the class being solved, the fixed exchange of each
  // cell whose limit holds: C*lim - C0 (+inf where it does not hold).
  Array2<float> cap;
  Array1<float> lim;
  // What the under-relaxed solve of each class leaves between the sand its
  // water gained (storage and faces) and the exchange with the bed, in each
  // wet cell, kg/s (NCELLS_D, classes): (1 - relax) ap (C0 - C), C0 the
  // concentration the solve started from. It vanishes as the iterations
  // converge; the bed change takes it, so that the bed gives what the water
  // took also in a step whose iterations stop before.
  Array2<float> unrelaxed;
  Array1<float> entry;
  // Incomplete factors of each class's concentration matrix: within a step
  // the matrix of a class changes only with its own source terms, so each
  // class solves again with its own factors (the classes' matrices differ
  // from one another by their settling velocities and suspended shares).
  std::vector<ILU_KEPT> kept;
  // Face coefficients and storage terms (su, sp) of each class's
  // concentration equation as assembled (before the boundary links), formed
  // in the first outer iteration of a step and taken again by the later
  // ones: they depend on the step's flow, old levels, diffusivities and
  // suspended shares, which the iterations do not change; likewise the dry
  // cells and the wet neighbour each takes its concentration from (pairs of
  // cell numbers). Kept only while SED_STEP_ITERATE runs (keep_faces).
  std::vector<Array2<float>> faces;
  std::vector<Array1<float>> store_su, store_sp;
  std::vector<char> faces_kept;
  std::vector<int> dry_pairs;
  bool dry_pairs_kept = false;
  bool keep_faces = false;
  // Marks of the dry cells already given a wet neighbour's concentration.
  Array1<int> mark;
  int mark_stamp = 0;
  // Totals of the last step (SED_TOTAL): suspended mass, kg, and bed
  // volume change, m^3 (8-byte sums).
  double mass_susp = 0.0, bed_volume = 0.0;
  // Per class (index k - 1): the solid volume, m^3, its concentration
  // equation carried out through the open boundary faces over the step, in
  // its last solve (negative when more came in); formed for the sediment
  // balance report.
  std::vector<double> efflux;
  // Step statistics: largest |dzb| and its cell, largest concentration.
  float dzb_max = 0.0f, Ct_max = 0.0f;
  int dzb_cell = 0, Ct_cell = 0;
};
inline SED_STEP_STATE sed_step;

// ---- the step's parts (test seam: a test sets the flow state and calls them) ----
void SED_STEP_PREPARE();
// Returns the outer iterations done.
int SED_STEP_ITERATE();
void SED_STEP_FINISH(int iterations);
// Sizes the step's work arrays (the set-up calls it; the step too, which
// does nothing once sized).
void SED_STEP_WORK_INIT();

// Concentration system of class k (two passes over the cells) with the
// base coefficient function of the scheme code. Within SED_STEP_ITERATE the
// face coefficients of a class are formed once and then copied.
void COEFFSOURCESINK_C(int scheme_code, int k);
// Ghost concentrations and the boundary faces folded into su, sp (class k).
void SED_CONC_BOUNDARY(int k);
// The solid volume, m^3, that one class's concentration equation carries
// out through the open boundary faces in one step with the face discharges
// (positive out): at an inflow face the inflow's load (the ghost's value in
// C), at an outflow face the cell's concentration; C is the class's
// concentration as solved, with the ghosts SED_CONC_BOUNDARY set.
double SED_BOUNDARY_EFFLUX(const Array1<float>& C);
// Ghost capacities at inflow faces by the inflow rule, then the flux boundaries.
void SED_INFLOW_CHECK();
// Bed change of one grain size over the step: dzb.
// The surface capacity (Ctkstar, CtstarP) of the cells whose exchange with
// the bed of class k was held at what the bed can give: the solved
// concentration plus the fixed exchange, so that the bed change gives
// exactly what the water took.
void SED_EXCHANGE_LIMITED(int k);
void BEDCHANGE();
// Depth for the new bed, concentrations rescaled to keep h Ct.
void SED_CONCDEPTHCHANGE();
// Suspended mass and bed-volume change of the step (sed_step), and Ct, Ctstar.
void SED_TOTAL();
// The step-statistics line.
void SED_STEP_STAT();
// Header and progress lines of the outer iterations.
std::string sed_header_line();
std::string sed_progress_line(int n, float ctk_res, float pbk_err);

}  // namespace vrx

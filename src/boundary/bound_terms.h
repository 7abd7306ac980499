// The boundary terms of the flow equations: what every open boundary adds to
// the pressure-correction and momentum systems of one outer iteration, the
// distribution of a flux boundary's flow over its cells, the boundary face
// fluxes, the ghost cells beyond the boundary faces, and the alongshore
// current and water-level profile of cross-shore boundaries.
//
// The implicit flow step reaches these routines through its hooks:
//   FLOW_STEP_HOOKS::BOUND_FLUX_DISTRIB  BOUND_FLUX_DISTRIB
//   FLOW_STEP_HOOKS::BOUND_FLUX_FACES    BOUND_FLUX_FACES
//   FLOW_STEP_HOOKS::BOUND_UV_RECORDS    BOUND_UV_RECORDS
//   FLOW_STEP_HOOKS::BOUND_UV_AFTER      BOUND_UV_AFTER
//   FLOW_STEP_HOOKS::BOUND_PP_RECORDS    BOUND_PP_RECORDS
//   FLOW_STEP_HOOKS::BOUND_PVFC_GHOSTS   BOUND_PVFC_GHOSTS
//   FLOW_STEP_HOOKS::BOUND_PVFC_LEVELS   BOUND_PVFC_LEVELS
//   FLOW_STEP_HOOKS::BOUND_FLUX_REPORT   BOUND_FLUX_REPORT
//   FLOW_STEP_HOOKS::BOUND_OUTFLOW       BOUND_OUTFLOW
//   FLOW_HOOKS::BOUND_GHOST_COPY         BOUND_GHOST_COPY
// The flow model itself does the dry-cell pass of the pressure correction
// (BOUND_PP_DRY) and the wet/dry and wall-friction pass of the momentum
// equations (BOUND_UV_WETDRY) between these.
//
// Everything here runs on the calling thread: each routine touches only the
// cells of boundary records, so results do not depend on the thread count.
// Nothing is allocated: the records' per-cell arrays are sized at set-up.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "boundary/boundary_data.h"

namespace vrx {

// Services of the areas above the boundaries, filled by the top area: the hydraulic structures'
// terms. An empty hook adds nothing.
struct BOUND_TERMS_HOOKS {
  void (*STRUCT_BOUND_PP)() = nullptr;  // structure terms of the pressure correction
  void (*STRUCT_BOUND_UV)() = nullptr;  // structure terms of the momentum equations
  void (*STRUCT_FLUX)() = nullptr;      // structure discharges from the current levels
};
inline BOUND_TERMS_HOOKS bound_terms_hooks;

// The wind and atmospheric-pressure forcing that the boundary momentum
// balance reads. Every switch is off until the wind area fills these; the
// per-cell fields (NCELLS_D values) are read only when their switch is on.
struct BOUND_MET_LINK {
  int WIND_REFERENCE_FRAME = 0;   // 1 Lagrangian (relative wind), 0 otherwise
  bool wind_curves = false;       // spatially constant wind from curves
  bool wind_spatial = false;      // spatially variable wind
  bool pressure_spatial = false;  // spatially variable atmospheric pressure
  float Wcx = 0, Wcy = 0;         // wind of the curves, m/s
  float taucx = 0, taucy = 0;     // its stress per unit water density, m^2/s^2
  const float* Wx = nullptr;      // per-cell wind, m/s
  const float* Wy = nullptr;
  const float* tauwindx = nullptr;  // per-cell stress per unit density, m^2/s^2
  const float* tauwindy = nullptr;
  const float* wlagcoef = nullptr;  // Lagrangian drag factor with the cell area, m^3/s
  const float* Pax = nullptr;       // atmospheric-pressure gradient, Pa/m
  const float* Pay = nullptr;
};
inline BOUND_MET_LINK bound_met;

// The first ncells entries of a record's cell and face lists.
std::span<const int> bound_cells(const BND_HEAD& r);
std::span<const int> bound_faces(const BND_HEAD& r);

// ---- momentum forcing along the boundary -------------------------------------
// x and y momentum forcing per unit water density at active cell i (m^2/s^2):
// wave forcing, bottom-boundary-layer streaming and the wave mass flux when
// waves act, wind stress (Eulerian or Lagrangian) and the atmospheric
// pressure gradient.
float BOUND_FORCING_X(int i);
float BOUND_FORCING_Y(int i);
// Water-level step from cell b to cell a that balances the forcing along x
// (y): (F(a) + F(b)) (x(a) - x(b)) / ((h(a) + h(b)) g); 0 when the two depths
// add up to less than twice the minimum depth.
float BOUND_STEP_X(int a, int b);
float BOUND_STEP_Y(int a, int b);

// ---- pressure correction -------------------------------------------------------
// The boundary terms of every record (flux faces closed, water levels imposed
// with their wind-wave correction, cross-shore profiles), then the structures.
void BOUND_PP_RECORDS();
// Imposes level(j) (m) in the ghost cell beyond faces(j) of cells(j): the
// face's coefficient leaves the row for its diagonal and its source, and is
// written into coef(j) where coef holds entry j.
void BOUND_PP_WSE(std::span<const int> cells, std::span<const int> faces,
                  std::span<const float> level, std::span<float> coef = {});
// The face fluxes of the water-level records after the correction's solve:
// each face whose coefficient its cell's row took moves by that coefficient
// times the ghost's correction less the cell's, the change of the face flux
// the row's continuity holds, so the corrected fluxes close the boundary
// cells' continuity as they close every other cell's. Each coefficient
// serves once.
void BOUND_PVFC_LEVEL_FACES();
// wse_corrected = wse_bc plus the set-up that balances the forcing along the
// string, integrated from the string's reference cell n/2 (unchanged). With
// fewer than 3 cells there is no reference and the levels are copied.
void BOUND_WSE_CORRECTION(std::span<const int> cells, std::span<const int> faces,
                          std::span<const float> wse_bc, std::span<float> wse_corrected);
// The water-level profile of every cross-shore record, from the level of its
// first (deep) cell.
void BOUND_XSHORE_WSE();

// ---- momentum ---------------------------------------------------------------------
// The per-record terms of the U and V systems and the ghost velocities.
void BOUND_UV_RECORDS();
// The alongshore current of the cross-shore records and their terms, then the
// structures (after the wet/dry pass).
void BOUND_UV_AFTER();
void BOUND_UV_FLUX(std::span<const int> cells, std::span<const int> faces);
void BOUND_UV_LEVEL(std::span<const int> cells, std::span<const int> faces);
void BOUND_UV_LEVELVEL(std::span<const int> cells, std::span<const int> faces,
                       std::span<const float> u_bc, std::span<const float> v_bc);
void BOUND_UV_WSE(std::span<const int> cells, std::span<const int> faces);
// Relaxation sweeps of the alongshore momentum balance of every cross-shore
// record (their ubnd or vbnd).
void BOUND_XSHORE_UV();

// ---- flux boundaries ----------------------------------------------------------------
// Spreads each flux record's flow qbnd over its cells along its direction,
// weighted by h^conv / n, and writes the ghost velocities and face fluxes;
// warns when the delivered flow differs from qbnd by more than 0.1 percent.
void BOUND_FLUX_DISTRIB();
// Opens (iwet = 1) the cells and ghosts of every flux record that brings
// water in this step.
void BOUND_WET_INFLOW(Array1<int>& iwet);
// Face fluxes of every flux and cross-shore record from the ghost velocities,
// then the structure discharges.
void BOUND_FLUX_FACES();
// End-of-step check of every flux record: the flow through its faces against
// its specified flow.
void BOUND_FLUX_REPORT();
// The end-of-run lines of the flux boundaries that ran dry ("  - Steps flux
// boundary 2 ran dry: 14 of 56"), none when none did.
std::vector<std::string> BOUND_DRY_LINES();
// Sum of the flux out of every boundary cell-string face, m^3/s.
double BOUND_OUTFLOW();
// The open boundary whose cell string holds active cell `cell` ("flux
// boundary 1 of channel.bid"), empty when none does.
std::string BOUND_CELL_OWNER(int cell);
// The pressure-correction terms of the cells a pump draws from (after their
// faces' coefficients are cleared): the draw as a line in the cell's level.
void BOUND_PUMP_PP();
// The depth of a face across which water drops into a pump's cell: no
// thinner than the critical depth of the water coming in.
void BOUND_SUMP_FACES();
// Ghost correction of flux and cross-shore cells equal to the cell's, before
// the correction's gradient; the pumps' face fluxes and the water-level
// faces' fluxes corrected (BOUND_PVFC_LEVEL_FACES).
void BOUND_PVFC_GHOSTS();
// Ghost pressure and depth of flux cells (and of cross-shore cells without
// outflow) from the cell's level over the ghost's bed.
void BOUND_PVFC_LEVELS();

// ---- ghost cells ---------------------------------------------------------------------
// field(ghost) = field(cell) over every cell of every registered cell string.
void BOUND_GHOST_COPY(Array1<float>& field);
// Face flux of each listed cell from its ghost velocity.
void BOUND_FACE_FLUX_SET(std::span<const int> cells, std::span<const int> faces);
// Ghost level equal to the cell's, ghost depth over its own bed (>= MIN_DEPTH).
void BOUND_GHOST_LEVEL_COPY(std::span<const int> cells, std::span<const int> faces);
// Ghost velocity carrying the cell's unit discharge (0 from a dry cell).
void BOUND_GHOST_DISCHARGE_COPY(std::span<const int> cells, std::span<const int> faces);

// ---- alternative boundary passes (no step calls them) ---------------------------------
// Boundary terms of a system solved for the kinematic pressure itself.
void BOUND_PP_PRESSURE();
// Ghost levels, depths and velocities only; the linear system is untouched.
void BOUND_GHOST_LEVELS();
// The pressure form of BOUND_PP_WSE: the ghost holds g level itself.
void BOUND_P_WSE(std::span<const int> cells, std::span<const int> faces,
                 std::span<const float> level);
// Ghost level, pressure, depth, and the face-normal velocity of the face flux.
void BOUND_GHOST_WSE(std::span<const int> cells, std::span<const int> faces,
                     std::span<const float> level);

}  // namespace vrx

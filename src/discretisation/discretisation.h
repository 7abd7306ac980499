// Spatial discretisation: the gradient operators of the flow grid with their
// cards, set-up and per-step refresh; gradient evaluation and slope limiting;
// per-cell derivatives and curvature.
//
// A gradient operator turns a cell field phi into its derivatives at every
// active cell as a fixed sparse sum,
//   dphi/dx(i) = sum_j wcx(j,i) phi(icx(j,i)),  dphi/dy(i) = sum_j wcy(j,i) phi(icy(j,i)),
// the stencil position j fastest in memory. Two operators live for the run:
//   DER_OP_BED   ignores wetness (bed, atmospheric pressure), never limited;
//   DER_OP_FLOW  a dry cell has no gradient and a dry neighbour closes its
//                face; used with the SLOPE_LIMITER setting.
//
// Life in a run: DER_DEFAULTS, DER_CARDS for the cards "SPATIAL_DERIVATIVE*",
// "INVERSE_DISTANCE_POWER" and "SLOPE_LIMITER"; DER_SETUP once after the
// face weights (INTERP_INIT) with the wet flags of the first wet/dry pass;
// DER_REFRESH at the start of every flow step (and whenever the wet flags
// were recomputed), which rebuilds the flow operator for the cells around
// every cell whose flag differs from the flags the operator was built with.
//
// The wet flags belong to the flow state above this area: callers pass them
// (1 wet, 0 dry, ghosts included). The scheme functions, deferred corrections
// and face fluxes are in discretisation/schemes.h, defcor.h and face_flux.h.
#pragma once
#include <array>
#include <string>
#include <vector>
#include <string_view>

#include "base/arrays.h"
#include "base/threads.h"

namespace vrx {

// Gradient method codes (card values in DER_METHOD_NAMES).
inline constexpr int DER_CBGG = 1, DER_CBGGCR = 2, DER_CBGGFR = 3, DER_CBGGLR = 4, DER_NBGG = 5,
                     DER_CBWLSFS = 6, DER_CBWLSNS = 7, DER_CBFD = 8;
// Short names by code; entry 0 is printed for no card value.
inline const std::array<std::string, 9> DER_METHOD_NAMES = {
    "HYBRID", "CBGG", "CBGGCR", "CBGGFR", "CBGGLR", "NBGG", "CBWLSFS", "CBWLSNS", "CBFD"};
// Slope-limiter names by code 0..8.
inline const std::array<std::string, 9> SLOPE_LIMITER_NAMES = {
    "NONE", "MINMOD", "VAN_LEER", "VAN_ALBADA", "MUSCL", "BJ", "BJV", "LCD", "LCDV"};

struct DER_SETTINGS {
  int method = DER_CBGGCR;       // gradient method of both operators
  int idw_power = 1;             // INVERSE_DISTANCE_POWER, 0..2
  int SLOPE_LIMITER = 0;         // limiter code used with DER_OP_FLOW
};
inline DER_SETTINGS der_settings;

struct DER_OP_TYPE {
  int iwetdry = 0;   // 1: the builders honour the wet flags
  int imethod = 0;   // method code in effect
  int ncells = 0;    // NCELLS_D
  int nsten = 0;     // most entries of one cell's x or y stencil
  int nstenr = 0;    // most entries of one reconstruction stencil (method 2)
  Array1<int> ncx, ncy;          // stencil lengths per cell (0: derivative 0)
  Array2<int> icx, icy;          // (nsten, ncells) cell ids
  Array2<float> wcx, wcy;        // (nsten, ncells) weights, per metre
  Array1<char> xy_shared;        // 1: the cell's x and y stencils list the same cells in order
  Array1<int> nrx, nry;          // method 2: reconstruction stencil lengths
  int recon_cells = 0;           // cells with a reconstruction stencil (0: none reads a gradient)
  Array2<int> irx, iry;          // (nstenr, ncells)
  Array2<float> wrxy, wryx;      // cross terms: dphi/dy(irx) into dphi/dx, and back
  Array2<float> wrxx, wryy;      // direct terms, meshes only (there irx and iry are one list)
  // Meshes: the same stencils packed four cells to a block for the settling
  // passes of DER_GRAD_EVAL_FRESH, entry by entry the four cells' ids
  // (0-based) and their weights yx, yy, xx, xy side by side; a shorter
  // stencil is padded with its own cell at weight zero. Kept by DER_COEF_RECON.
  std::vector<int> rb_ids;       // (4 cells, nstenr, blocks)
  std::vector<float> rb_w;       // (4 weights x 4 cells, nstenr, blocks)
  std::vector<int> rb_len;       // longest stencil of each block
  // Meshes with method 2: the Green-Gauss stencils packed the same way, the
  // weights x, y side by side; a cell whose x and y stencils differ lists
  // its y entries (x weight zero), then its x entries (y weight zero).
  std::vector<int> rg_ids;       // (4 cells, 2 nsten, blocks)
  std::vector<float> rg_w;       // (2 weights x 4 cells, 2 nsten, blocks)
  std::vector<int> rg_len;       // longest packed stencil of each block
};
inline DER_OP_TYPE DER_OP_BED;
inline DER_OP_TYPE DER_OP_FLOW;

// Lists, limiter factors, the flags the flow operator was built with and the
// persistent work buffers of the evaluators and corrections.
struct DER_LIB {
  int list_count = 0;            // entries of DER_LIST_CELLS to build
  Array1<int> DER_LIST_CELLS;    // cell ids to (re)build
  int joint_count = 0;
  Array1<int> DER_LIST_JOINT;
  Array1<float> alimx, alimy;    // backward over forward centre spacing
  Array1<int> wet_built;         // wet flags DER_OP_FLOW was last built with
  Array1<char> refresh_flag;     // scratch of DER_REFRESH
  Array1<float> copy1, copy2, copy3, copy4, copy5, copy6;  // previous gradients (method 2)
  Array2<float> work1, work2;    // face corrections of the deferred corrections
};
inline DER_LIB der_lib;

// ---- settings, set-up and refresh ------------------------------------------
void DER_DEFAULTS();
void DER_CARDS(std::string_view card, bool& found);
// Builds both operators. iwet: the flow's wet flags (empty, or without the
// ghost cells: all wet);
// skewness_correction: the flow's switch (method 2 falls back to 1 without it).
void DER_SETUP(const Array1<int>& iwet, bool skewness_correction);
// Rebuilds DER_OP_FLOW around every cell whose wet flag differs from the flag
// it was last built with (its face neighbours, and on meshes with method 6
// its extended neighbours, too). Returns the number of cells rebuilt.
int DER_REFRESH(const Array1<int>& iwet);
void DER_INIT();
void DER_OP_INIT(DER_OP_TYPE& op);
void DER_WEIGHTS_INIT();
// Sizes the persistent work buffers for the grid (done by DER_SETUP).
void DER_WORK_INIT();

// ---- coefficient builders (cells cells(1..count)) ------------------------------
void DER_COEF_CBGG(DER_OP_TYPE& op, int ncellsd, int count, const Array1<int>& cells);
void DER_COEF_RECON(DER_OP_TYPE& op, int ncellsd, int count, const Array1<int>& cells);
void DER_COEF_CBWLS(DER_OP_TYPE& op, int ncellsd, int count, const Array1<int>& cells);
void DER_COEF_CBFD(DER_OP_TYPE& op, int ncellsd, int count, const Array1<int>& cells);
// Keeps the candidate weights above 1e-8 in magnitude (entries 0..n) as the
// x and y stencils of cell i; stops the run when one exceeds nsten.
void DER_COEF_COMPRESS(DER_OP_TYPE& op, int i, int n, const float* wx, const float* wy,
                       const int* jx, const int* jy);

// ---- evaluation ------------------------------------------------------------------
// Gradient of phi at cells 1..NCELLS, then limiting by ilim (0 none). With
// method 2 the incoming dphidx, dphidy are the previous estimate that the
// reconstruction corrects with. Ghost entries are left as they were.
void DER_GRAD_EVAL(const DER_OP_TYPE& op, int ilim, const Array1<float>& phi,
                   Array1<float>& dphidx, Array1<float>& dphidy);
void DER_GRADVEC_EVAL(const DER_OP_TYPE& op, int ilim, const Array1<float>& u,
                      const Array1<float>& v, Array1<float>& dux, Array1<float>& duy,
                      Array1<float>& dvx, Array1<float>& dvy);
// DER_GRADVEC_EVAL of (u, v) and DER_GRAD_EVAL of w in one pass over the
// stencils: the same gradients.
void DER_GRADVEC_SCAL_EVAL(const DER_OP_TYPE& op, int ilim, const Array1<float>& u,
                           const Array1<float>& v, const Array1<float>& w, Array1<float>& dux,
                           Array1<float>& duy, Array1<float>& dvx, Array1<float>& dvy,
                           Array1<float>& dwx, Array1<float>& dwy);
// A field evaluated once (the bed at set-up): with method 2 the evaluation is
// repeated so that the reconstruction settles from a zero first estimate;
// other methods evaluate once. No limiter.
void DER_GRAD_EVAL_SETTLED(const DER_OP_TYPE& op, const Array1<float>& phi,
                           Array1<float>& dphidx, Array1<float>& dphidy);
// A field that is new at each call, unrelated to the gradient the arrays
// hold (the pressure correction of each outer iteration): with method 2 the
// reconstruction starts from a zero estimate and is repeated until it has
// settled, the last evaluation limited by ilim; other methods evaluate once.
void DER_GRAD_EVAL_FRESH(const DER_OP_TYPE& op, int ilim, const Array1<float>& phi,
                         Array1<float>& dphidx, Array1<float>& dphidy);
// The reconstruction-only evaluators (joint cells only on non-mesh grids).
void DER_GRAD_EVAL_RECON(const DER_OP_TYPE& op, int ilim, const Array1<float>& phi,
                         Array1<float>& dphidx, Array1<float>& dphidy);
void DER_GRADVEC_EVAL_RECON(const DER_OP_TYPE& op, int ilim, const Array1<float>& u,
                            const Array1<float>& v, Array1<float>& dux, Array1<float>& duy,
                            Array1<float>& dvx, Array1<float>& dvy);

// ---- per-cell derivatives and curvature ----------------------------------------------
float DER_DX_CELL(const DER_OP_TYPE& op, int i, const Array1<float>& phi);
float DER_DY_CELL(const DER_OP_TYPE& op, int i, const Array1<float>& phi);
// Derivative across face k of cell i towards the neighbour, corrected with
// both cells' gradients for the offsets along the face.
float DER_DN_FACE(int i, int k, const Array1<float>& phi, const Array1<float>& dphidx,
                  const Array1<float>& dphidy);
void DER_GRAD_CELL(const DER_OP_TYPE& op, int i, const Array1<float>& phi, float& gx,
                   float& gy);
void CURVXY(const DER_OP_TYPE& op, const Array1<float>& fx, const Array1<float>& fy,
            Array1<float>& fxx, Array1<float>& fyy);
void DER_GRADPAIR_EVAL(const DER_OP_TYPE& op, int i, const Array1<float>& fx,
                       const Array1<float>& fy, float& fxx, float& fyy);

// ---- slope limiters ------------------------------------------------------------------
// Scale a gradient evaluated elsewhere by limiter code (1..8; other codes
// leave it unchanged).
void DER_GRAD_LIMIT(const Array1<float>& phi, int ilim, Array1<float>& gx, Array1<float>& gy);
void DER_GRADVEC_LIMIT(const Array1<float>& u, const Array1<float>& v, int ilim,
                       Array1<float>& dux, Array1<float>& duy, Array1<float>& dvx,
                       Array1<float>& dvy);

}  // namespace vrx

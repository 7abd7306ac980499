// Interpolation on the flow grid: the linear weights that carry a cell field
// to the faces of every cell, the face-value service built on them, and the
// transfers between the cells and the nodes of a 2dm mesh.
//
// Life in a run: INTERP_DEFAULTS with the other defaults; INTERP_INIT once
// after the geometry (it fills FACE_WEIGHTS and, on meshes, NODE_WEIGHTS);
// then INTERP_SCAL_CELL2FACE whenever a cell field is needed on the faces
// (bed at set-up, pressure and eddy viscosity in every outer iteration).
//
// A face value is written on both sides of the face: at (k, i) and at
// (FACE_BACK(k,i), cell2cell(k,i)); a boundary face's second entry lies in
// the ghost cell's column. Each face is computed once, by the cell that owns
// it, so the parallel loops need no locks.
//
// The wet flags come from the flow state (1 wet, 0 dry, ghosts included);
// this area does not own them, so callers pass them in. An empty flag array
// (or one without the ghost cells) means "every cell wet".
#pragma once
#include <vector>

#include <utility>
#include <vector>

#include "base/arrays.h"
#include "base/threads.h"

namespace vrx {

struct INTERP_LIB {
  // Weight of the neighbour's value at face k of cell i,
  // phi_face = (1 - w) phi(i) + w phi(cell2cell(k,i)); (NMAXFACES, NCELLS_D).
  Array2<float> FACE_WEIGHTS;
  // The polygons' faces between two active cells whose line between the
  // centres leans more than 63.4 degrees off the face's normal (the two
  // centres' offsets along the face differ by more than twice their
  // distance along the normal), each once as (cell, face k); filled with
  // the weights.
  std::vector<std::pair<int, int>> LEANING_FACES;
  // Weight of cell node2cell(j,n) in the value of node n; (NMAXNODES, NNODES).
  Array2<float> NODE_WEIGHTS;
  // Work storage of the face rules, kept from call to call: the range of the
  // wet active cells' values around each node (1-based by node), and wet
  // flags of 1 for every cell for a call given none.
  std::vector<float> NODE_LO, NODE_HI;
  std::vector<int> ALL_WET;
};
inline INTERP_LIB interp_lib;

// Releases the weights (a new run or a test starts from nothing).
void INTERP_DEFAULTS();
// FACE_WEIGHTS, and NODE_WEIGHTS when the grid has polygonal cells.
void INTERP_INIT();
void INTERP_FACE_WEIGHTS();
// LEANING_FACES from the grid's offsets and normal distances.
void INTERP_LEANING_FACES();

// Face values of the cell field phi by the face rule `method`:
//   0  linear on every face;
//   1  linear between wet cells, the wet cell's value at a wet/dry face, the
//      mean between dry cells;
//   2  linear, but the cell's own value where the ghost beyond a boundary
//      face is dry;
//   3  linear between wet cells, 0 at any face touching a dry cell;
//  -1  the cells' values extrapolated with their gradients, clamped between
//      the two cell values where both are wet.
// With `skew` (the flow's skewness-correction switch) and both gradients
// given, the faces of joint and polygonal cells are corrected for the offset
// of the cell centres along the face.
void INTERP_SCAL_CELL2FACE(const Array1<float>& phi, int method, Array2<float>& phik,
                           const Array1<int>& iwet, bool skew,
                           const Array1<float>* dphidx = nullptr,
                           const Array1<float>* dphidy = nullptr);

// ---- smoothing on the flow grid ----------------------------------------------
// npass explicit passes over the wet active cells (iwet 1 wet, 0 dry, ghosts
// included): each takes the average of itself and its wet active
// neighbours. Dry cells and ghosts keep their values and never contribute.
// The vector form smooths both components with the same weights. The forms
// with work arrays keep them for the caller (sized to NCELLS_D once, so a
// step allocates nothing); the others allocate their own per call.
void SMOOTH_FLOWGRID_SCAL(Array1<float>& phi, int npass, const Array1<int>& iwet);
void SMOOTH_FLOWGRID_VEC(Array1<float>& u, Array1<float>& v, int npass, const Array1<int>& iwet);
void SMOOTH_FLOWGRID_SCAL(Array1<float>& phi, int npass, const Array1<int>& iwet, Array1<float>& work);
void SMOOTH_FLOWGRID_VEC(Array1<float>& u, Array1<float>& v, int npass, const Array1<int>& iwet,
                         Array1<float>& work_u, Array1<float>& work_v);

// ---- cells and mesh nodes --------------------------------------------------
// Area-based node weights: the inverse area of each active cell around the
// node over the sum of them (a node without active cells gets weights 0).
void INTERP_NODE_WEIGHTS(int nnodes, const Array1<int>& nncell, int nmax,
                         const Array2<int>& node2cell, int ncells, const Array1<float>& areap,
                         Array2<float>& w);
// Inverse-distance and least-squares node weights (offered, not used by a run).
void INTERP_NODE_WEIGHTS_IDW(int nnodes, const Array1<int>& nncell, int nmax,
                             const Array2<int>& node2cell, const Array1<double>& xn,
                             const Array1<double>& yn, int ncells, const Array1<double>& xc,
                             const Array1<double>& yc, float p, Array2<float>& w);
void INTERP_NODE_WEIGHTS_LSQ(int nnodes, const Array1<int>& nncell, int nmax,
                             const Array2<int>& node2cell, const Array1<double>& xn,
                             const Array1<double>& yn, int ncells, const Array1<double>& xc,
                             const Array1<double>& yc, Array2<float>& w);

// Cell values to nodes. mode 1: every active cell takes part; any other mode:
// only wet cells, and -999 at a node whose wet cells carry no weight.
void INTERP_CELL2NODE_SCAL(const Array1<float>& phi, Array1<float>& phin, int mode,
                           const Array1<int>& iwet);
// uvn holds (u, v) pairs per node: uvn(1,n), uvn(2,n).
void INTERP_CELL2NODE_VEC(const Array1<float>& u, const Array1<float>& v, Array2<float>& uvn,
                          int mode, const Array1<int>& iwet);
// Node values to cells 1..NCELLS: the mean of the cell's corner nodes that
// hold data; -999 only when every corner is -999.
void INTERP_NODE2CELL_SCAL(const Array1<float>& phin, Array1<float>& phi);
void INTERP_NODE2CELL_VEC(const Array2<float>& uvn, Array1<float>& u, Array1<float>& v);
// Face values as the mean of the face's two corner nodes (offered, not used).
void INTERP_NODE2FACE_SCAL(const Array1<float>& phin, Array2<float>& phik);

// Bilinear map of a quadrilateral (corners 1..4 to (0,0), (1,0), (1,1), (0,1))
// and its inverse as four corner weights (all 0 outside the cell).
void INTERP_BILINEAR_COEF(const float x[4], const float y[4], float a[4], float b[4]);
void INTERP_BILINEAR_WEIGHTS(const float a[4], const float b[4], float x, float y, float wq[4]);
// 1 at t = 0 falling as a half cosine to 0 at t = T and beyond.
float INTERP_COSINE_TAPER(float t, float T);

}  // namespace vrx

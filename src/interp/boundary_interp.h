// Recipes that carry values from another grid to the points of a boundary:
// from a triangle mesh (an external model's fort.14 grid, or the subgrid of
// an unstructured tidal database) and from a parent flow-model grid of
// axis-aligned rectangular cells (Cartesian or telescoping). The boundary
// set-up builds them once; the boundary evaluation applies them.
//
// A recipe is a kind, source numbers and weights:
//   value = sum over k = 1..kind of wgt(k) * source(idx(k+1)).
//   Mesh recipes idx(4, n), wgt(3, n):  kind 3 inside an element (its three
//     nodes in element order), kind 0 outside every element (idx(2) the
//     nearest node, wgt(1) the taper weight, the rest 0).
//   Parent recipes idx(5, n), wgt(4, n):
//     kind 1  within 0.001 of a cell centre        cell, 1
//     kind 4  in the block of an anchor cell c      c, E, NE, N (bilinear)
//     kind 3  in a fan triangle of its host cell    host, p, q (barycentric)
//     kind 0  none of these                         nearest active cell, taper
//   Taper weight of kind 0: 0.5 + 0.5 cos(pi min(d, dmax) / dmax), d the
//   distance to the nearest source (1 at the source, 0 from dmax on).
//
// Parent grid layout: cells 1..nact are active, higher numbers ghosts; face
// slot 1 of a cell is its north neighbour and slot 2 its east neighbour when
// the cell is an anchor (one face towards north, one towards east):
//
//        N ---- NE          the block of anchor c is the rectangle spanned
//        |      |           by the centres of c, E (east) and N (north);
//        c ---- E           a = (x - xc)/(xE - xc), b = (y - yc)/(yN - yc)
//
// Every search takes the lowest-numbered source that passes its test, and
// the nearest source is the lowest-numbered among equally near ones; bucket
// grids narrow the search without changing any result. World coordinates
// are 8-byte; the geometry is computed in single precision on offsets (a
// mesh: from the centre of its nodes' bounding box; a parent: its own frame).
#pragma once
#include <span>

#include "base/arrays.h"

namespace vrx {

// Barycentric weights of point (xi, yi) in the triangle (xt, yt), in vertex
// order, computed on the triangle's bounding box scaled to the unit square
// and normalised to sum 1. Weights whose raw sum is off 1 by more than 1e-5
// (a degenerate triangle) stop the program with a dump of the inputs.
void INTERP_COEF_TRI(float xi, float yi, const float xt[3], const float yt[3], float w[3]);

// Kernels that no run calls. A value between two points, linear in xi and
// held at the end values outside them.
float INTERP_LINEAR2(const float xp[2], const float yp[2], float xi);
// The interval i (1 to n-1) of the ascending table xp (n >= 2 points) that
// holds xi, searched from the interval i of the previous value, and the
// weights w1, w2 of xp(i) and xp(i+1); below the table the first interval
// with weights 1, 0, above it the last with 0, 1. A table of fewer than two
// points, or a value that no interval holds (not a number), stops the
// program.
void INTERP_LINEAR_FIT(std::span<const float> xp, float xi, int& i, float& w1, float& w2);
// The parabola through three points (xp ascending) at xi, held at the end
// values outside them.
float INTERP_QUADRATIC3(const float xp[3], const float yp[3], float xi);
// Inverse-distance weights of the four corners of a quadrilateral at point
// (xi, yi), distances taken on the corners' bounding box scaled to the unit
// square (at least 1e-6); weights that do not sum to 1 (corners without an
// extent) stop the program with a dump of the inputs.
void INTERP_COEF_QUAD(float xi, float yi, const float xq[4], const float yq[4], float w[4]);

// Taper weight of a target at distance d from its nearest source.
float INTERP_TAPER_WEIGHT(float d, float dmax);

// Mesh recipes for npts targets (xpt, ypt) in the mesh's own frame.
// elem(1..3, e) are the nodes of element e; an element naming a node outside
// 1..nn takes no part. dmax > 0 is the taper distance.
void INTERP_COEF_TRI2PTS(int ne, int nn, const Array1<double>& xn, const Array1<double>& yn,
                         const Array2<int>& elem, int npts, const Array1<double>& xpt,
                         const Array1<double>& ypt, float dmax, Array2<int>& idx,
                         Array2<float>& wgt);

// Parent recipes for npts targets (xpt, ypt) in the global frame. The parent
// grid has origin (x0, y0), local x axis turned `angle` degrees
// counterclockwise from global x, centres (xc, yc) and full widths (dxc, dyc)
// in its own frame, neighbours c2c(nfmax, ntot), face directions
// fdir(nfmax, ntot) (1 N, 2 E, 3 S, 4 W) and face counts nfc(ntot). A 0 or a
// ghost among a host cell's neighbours skips that fan triangle.
void INTERP_COEF_TRI2CELL(int nact, int ntot, int nfmax, double x0, double y0, float angle,
                          const Array1<float>& xc, const Array1<float>& yc,
                          const Array1<float>& dxc, const Array1<float>& dyc,
                          const Array2<int>& c2c, const Array2<int>& fdir,
                          const Array1<int>& nfc, int npts, const Array1<double>& xpt,
                          const Array1<double>& ypt, float dmax, Array2<int>& idx,
                          Array2<float>& wgt);

// The same for the listed cells of another rotated grid (origin (x0t, y0t),
// angle `anglet` degrees, centres (xtc, ytc) in its own frame): recipe k is
// for cell list(k). The mesh variant writes the parent layout (5, 4) with
// kinds 3 and 0 only.
void INTERP_COEF_TRI2CELL_LIST(int nact, int ntot, int nfmax, double x0, double y0, float angle,
                               const Array1<float>& xc, const Array1<float>& yc,
                               const Array1<float>& dxc, const Array1<float>& dyc,
                               const Array2<int>& c2c, const Array2<int>& fdir,
                               const Array1<int>& nfc, int ntc, double x0t, double y0t,
                               float anglet, const Array1<float>& xtc, const Array1<float>& ytc,
                               float dmax, int nlist, const Array1<int>& list, Array2<int>& idx,
                               Array2<float>& wgt);
void INTERP_COEF_TRI2PTS_LIST(int ne, int nn, const Array1<double>& xn, const Array1<double>& yn,
                              const Array2<int>& elem, int ntc, double x0t, double y0t,
                              float anglet, const Array1<float>& xtc, const Array1<float>& ytc,
                              float dmax, int nlist, const Array1<int>& list, Array2<int>& idx,
                              Array2<float>& wgt);

}  // namespace vrx

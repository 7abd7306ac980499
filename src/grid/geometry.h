// Plane-geometry helpers for cells and interpolation: the metrics of one
// polygonal cell, areas of triangles, quadrilaterals and polygons,
// point-in-triangle, -quadrilateral and -polygon tests, an angular sort of a
// polygon's vertices and a segment crossing. All are pure functions in
// single precision; they keep no state and print nothing.
//
// Polygons are two arrays of the n vertices in order; face k joins vertex k
// to vertex k+1 and the last face closes on vertex 1 (0-based spans here).
// Areas are computed on coordinates shifted by the minima of the points
// involved, so that products stay small for large map coordinates.
#pragma once
#include <span>

namespace vrx {

// Metrics of one face of a polygonal cell.
struct POLY_FACE {
  float fnx = 0, fny = 0;  // outward unit normal
  float ds = 0;            // length
  float dsx = 0, dsy = 0;  // ds * normal
  float rx = 0, ry = 0;    // from the centroid to the face midpoint
  float rnx = 0, rny = 0;  // normal part of r
  float rpx = 0, rpy = 0;  // tangential part of r (r = rn + rp)
};

// Area (positive), centroid and per-face metrics of the polygon (x, y).
// Normals are oriented by the sign of the polygon's area, so they point
// outward for convex and concave cells given in either direction. When the
// centroid moved by the tangential part lies outside the cell, that part is
// clipped at the first other face its segment from the face midpoint crosses.
// signed_area (optional) receives the area with its sign (> 0 anticlockwise).
void GEO_POLY_METRICS(std::span<const float> x, std::span<const float> y, float& area,
                      float& xc, float& yc, std::span<POLY_FACE> faces,
                      float* signed_area = nullptr);

float GEO_TRI_AREA(const float xt[3], const float yt[3]);
float GEO_QUAD_AREA(const float xq[4], const float yq[4]);
float GEO_POLY_AREA(std::span<const float> x, std::span<const float> y);

// Containment tests; a negative area argument means "compute it".
bool GEO_PT_IN_TRI(float px, float py, const float xt[3], const float yt[3], float area = -1.0f);
bool GEO_PT_IN_QUAD(float px, float py, const float xq[4], const float yq[4], float area = -1.0f);
bool GEO_PT_IN_POLY_AREA(float px, float py, std::span<const float> x, std::span<const float> y,
                         float area = -1.0f);
// Even-odd crossing test on the vertices in their own order.
bool GEO_PT_IN_POLY(float px, float py, std::span<const float> x, std::span<const float> y);

// Sorts the vertices in place by their angle about the vertices' mean,
// atan2(x - xmean, y - ymean) ascending; equal angles keep their order.
void GEO_POLY_SORT(std::span<float> x, std::span<float> y);

// Crossing of segment 1 (x1,y1)-(x2,y2) with segment 2 (x3,y3)-(x4,y4).
// flag -1: parallel (xi = yi = 0); 0: the segments cross at (xi, yi) strictly
// inside both; 1: the lines cross at (xi, yi) outside a segment or at an end.
void GEO_SEG_INTERSECT(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                       float y4, float& xi, float& yi, int& flag);

}  // namespace vrx

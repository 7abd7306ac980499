// Uniform bucket grid used by the coefficient builders to find candidate
// elements, blocks, cell boxes and nearest points without scanning every
// source for every target.
//
// The grid only narrows the search; every candidate is still tested with the
// builders' own single-precision expressions. Each bucket lists its items in
// ascending number, and items whose box spans many buckets are kept in one
// extra list that every query visits, so a query can hand candidates out in
// ascending number. A builder that stops at the first candidate passing its
// test therefore returns exactly what a scan over all sources in number order
// returns, provided every item's box holds every point its test can accept
// (the caller pads the boxes for that).
//
//   bucket (i, j), i = 0..nx-1 along x, j = 0..ny-1 along y, covers
//   [x0 + i bw, x0 + (i+1) bw) x [y0 + j bh, y0 + (j+1) bh); a coordinate
//   outside the grid falls in the nearest edge bucket.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

namespace vrx::interp_detail {

class BucketGrid {
 public:
  // Items 1..n with boxes [xlo, xhi] x [ylo, yhi]; an item with a box that is
  // not finite (or lo > hi) is left out. `per_bucket` sets the mean number of
  // items a bucket should hold.
  void build(int n, const std::vector<float>& xlo, const std::vector<float>& xhi,
             const std::vector<float>& ylo, const std::vector<float>& yhi,
             float per_bucket = 2.0f);

  int col(float x) const { return cell_index(x, x0_, bw_, nx_); }
  int row(float y) const { return cell_index(y, y0_, bh_, ny_); }
  int nx() const { return nx_; }
  int ny() const { return ny_; }
  bool empty() const { return nitems_ == 0; }
  float x0() const { return x0_; }
  float y0() const { return y0_; }
  float bw() const { return bw_; }
  float bh() const { return bh_; }

  // Items of bucket (i, j) in ascending number (without the wide items).
  const int* begin(int i, int j) const { return items_.data() + start_[index(i, j)]; }
  const int* end(int i, int j) const { return items_.data() + start_[index(i, j) + 1]; }
  const std::vector<int>& wide() const { return wide_; }

  // Visits the candidates for point (x, y) in ascending number until `f`
  // returns true; returns that item, or 0 when none did.
  template <class F>
  int first(float x, float y, F&& f) const {
    if (nitems_ == 0) return 0;
    const int i = col(x), j = row(y);
    const int* a = begin(i, j);
    const int* ae = end(i, j);
    auto b = wide_.begin();
    while (a != ae || b != wide_.end()) {
      int k;
      if (b == wide_.end() || (a != ae && *a < *b)) {
        k = *a++;
      } else {
        k = *b++;
      }
      if (f(k)) return k;
    }
    return 0;
  }

  // Lowest item passing `f` among the candidates of every bucket that the
  // box [xlo, xhi] x [ylo, yhi] touches; 0 when none does.
  template <class F>
  int lowest_in_box(float xlo, float xhi, float ylo, float yhi, F&& f) const {
    if (nitems_ == 0) return 0;
    int best = 0;
    const int i0 = col(xlo), i1 = col(xhi), j0 = row(ylo), j1 = row(yhi);
    for (int j = j0; j <= j1; ++j)
      for (int i = i0; i <= i1; ++i)
        for (const int* p = begin(i, j); p != end(i, j); ++p) {
          if (best != 0 && *p >= best) break;  // lists ascend
          if (f(*p)) { best = *p; break; }
        }
    for (int k : wide_) {
      if (best != 0 && k >= best) break;
      if (f(k)) { best = k; break; }
    }
    return best;
  }

  // Nearest item to (x, y) by the caller's distance `dist(k)` (a float that
  // is never below the true distance of item k's box by more than `slack`):
  // the smallest distance, the lowest number among equal distances, only
  // distances below `dinit`. Returns 0 and leaves `dbest` = dinit when no item
  // qualifies. Buckets are searched in rings around the point's bucket until
  // no unsearched bucket can hold a nearer item.
  template <class D>
  int nearest(float x, float y, float slack, float dinit, D&& dist, float& dbest) const {
    dbest = dinit;
    int kbest = 0;
    if (nitems_ == 0 || !std::isfinite(x) || !std::isfinite(y)) return 0;
    const int ic = col(x), jc = row(y);
    const int rmax = std::max({ic, nx_ - 1 - ic, jc, ny_ - 1 - jc});
    auto visit = [&](int i, int j) {
      for (const int* p = begin(i, j); p != end(i, j); ++p) {
        const float d = dist(*p);
        if (d < dbest || (d == dbest && kbest != 0 && *p < kbest)) {
          dbest = d;
          kbest = *p;
        }
      }
    };
    for (int r = 0; r <= rmax; ++r) {
      const int ia = ic - r, ib = ic + r, ja = jc - r, jb = jc + r;
      for (int j = std::max(ja, 0); j <= std::min(jb, ny_ - 1); ++j) {
        if (j == ja || j == jb) {
          for (int i = std::max(ia, 0); i <= std::min(ib, nx_ - 1); ++i) visit(i, j);
        } else {
          if (ia >= 0) visit(ia, j);
          if (ib <= nx_ - 1 && ib != ia) visit(ib, j);
        }
      }
      if (kbest == 0) continue;
      // Lower bound of the distance to any bucket outside the searched square.
      const float gx1 = x0_ + nx_ * bw_, gy1 = y0_ + ny_ * bh_;
      float lb = INFINITY;
      if (ia > 0) lb = std::min(lb, box_dist(x, y, x0_, x0_ + ia * bw_, y0_, gy1));
      if (ib < nx_ - 1) lb = std::min(lb, box_dist(x, y, x0_ + (ib + 1) * bw_, gx1, y0_, gy1));
      if (ja > 0) lb = std::min(lb, box_dist(x, y, x0_, gx1, y0_, y0_ + ja * bh_));
      if (jb < ny_ - 1) lb = std::min(lb, box_dist(x, y, x0_, gx1, y0_ + (jb + 1) * bh_, gy1));
      if (dbest < (lb - slack) * (1.0f - 1.0e-5f)) break;
    }
    return kbest;
  }

 private:
  static int cell_index(float v, float o, float w, int n) {
    const float f = (v - o) / w;
    if (!(f >= 0.0f)) return 0;
    if (f >= static_cast<float>(n)) return n - 1;
    return std::min(static_cast<int>(f), n - 1);
  }
  static float box_dist(float x, float y, float xa, float xb, float ya, float yb) {
    const float dx = x < xa ? xa - x : (x > xb ? x - xb : 0.0f);
    const float dy = y < ya ? ya - y : (y > yb ? y - yb : 0.0f);
    return std::sqrt(dx * dx + dy * dy);
  }
  std::size_t index(int i, int j) const {
    return static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i);
  }

  int nitems_ = 0;
  int nx_ = 1, ny_ = 1;
  float x0_ = 0, y0_ = 0, bw_ = 1, bh_ = 1;
  std::vector<std::size_t> start_{0, 0};
  std::vector<int> items_;
  std::vector<int> wide_;
};

}  // namespace vrx::interp_detail

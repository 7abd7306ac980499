// Construction of the uniform bucket grid of the coefficient builders.
#include "interp/bucket_grid.h"

namespace vrx::interp_detail {

namespace {
// An item whose box touches more buckets than this goes to the wide list.
constexpr long long kWideSpan = 64;
}  // namespace

// Builds the grid by a counting sort in two passes over the same boxes: the first counts each
// bucket's items, the second writes their numbers. Boxes are indexed from 0 but items are stored
// as k + 1, since queries return 0 for none. Visiting k upwards leaves every bucket list and the
// wide list ascending, which first() and lowest_in_box() depend on.
void BucketGrid::build(int n, const std::vector<float>& xlo, const std::vector<float>& xhi,
                       const std::vector<float>& ylo, const std::vector<float>& yhi,
                       float per_bucket) {
  nitems_ = 0;
  items_.clear();
  wide_.clear();
  auto usable = [&](int k) {
    return std::isfinite(xlo[k]) && std::isfinite(xhi[k]) && std::isfinite(ylo[k]) &&
           std::isfinite(yhi[k]) && xlo[k] <= xhi[k] && ylo[k] <= yhi[k];
  };
  float xa = INFINITY, xb = -INFINITY, ya = INFINITY, yb = -INFINITY;
  for (int k = 0; k < n; ++k) {
    if (!usable(k)) continue;
    ++nitems_;
    xa = std::min(xa, xlo[k]);
    xb = std::max(xb, xhi[k]);
    ya = std::min(ya, ylo[k]);
    yb = std::max(yb, yhi[k]);
  }
  nx_ = ny_ = 1;
  x0_ = y0_ = 0.0f;
  bw_ = bh_ = 1.0f;
  if (nitems_ == 0) {
    // Two zero offsets give the single bucket an empty but valid range.
    start_.assign(2, 0);
    return;
  }
  const double w = static_cast<double>(xb) - xa, h = static_cast<double>(yb) - ya;
  const double nb = std::max(1.0, nitems_ / static_cast<double>(per_bucket));
  const double cap = 1 << 13;
  if (w > 0 && h > 0) {
    // Buckets come out roughly square: 100 items at 2 per bucket on a 200 x 100 extent give nb =
    // 50, nx = 10, ny = 5.
    nx_ = static_cast<int>(std::clamp(std::ceil(std::sqrt(nb * w / h)), 1.0, std::min(nb, cap)));
    ny_ = static_cast<int>(std::clamp(std::ceil(nb / nx_), 1.0, cap));
  } else if (w > 0) {
    nx_ = static_cast<int>(std::min(nb, cap));
  } else if (h > 0) {
    ny_ = static_cast<int>(std::min(nb, cap));
  }
  x0_ = xa;
  y0_ = ya;
  bw_ = w > 0 ? static_cast<float>(w / nx_) : 1.0f;
  bh_ = h > 0 ? static_cast<float>(h / ny_) : 1.0f;
  // A tiny extent can round to a zero width in float, and col() and row() divide by it.
  if (!(bw_ > 0.0f)) bw_ = 1.0f;
  if (!(bh_ > 0.0f)) bh_ = 1.0f;

  const std::size_t nbk = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  start_.assign(nbk + 1, 0);
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < n; ++k) {
      if (!usable(k)) continue;
      const int i0 = col(xlo[k]), i1 = col(xhi[k]), j0 = row(ylo[k]), j1 = row(yhi[k]);
      // A box over 8 x 8 buckets is still listed in each; 9 x 8 = 72 goes wide.
      if (static_cast<long long>(i1 - i0 + 1) * (j1 - j0 + 1) > kWideSpan) {
        if (pass == 0) wide_.push_back(k + 1);
        continue;
      }
      for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
          // Counting one slot up lets the running sum yield starts: counts 2, 0, 3 become 0, 2, 2,
          // 5.
          if (pass == 0)
            ++start_[index(i, j) + 1];
          else
            items_[start_[index(i, j)]++] = k + 1;
        }
    }
    if (pass == 0) {
      for (std::size_t b = 0; b < nbk; ++b) start_[b + 1] += start_[b];
      items_.assign(start_[nbk], 0);
    } else {
      // The fill advanced every start to the next bucket's start: shift back.
      for (std::size_t b = nbk; b > 0; --b) start_[b] = start_[b - 1];
      start_[0] = 0;
    }
  }
}

}  // namespace vrx::interp_detail

// The layered bed of several size classes at set-up: the class fractions of
// every bed layer, the percentile diameters of the mixing layer, the layer
// thicknesses and the split of the first input layer.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "grid/grid_data.h"
#include "readers/readers.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_grainsize.h"
#include "sediment/sed_init.h"

namespace vrx {

namespace {
using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index

std::string layer_line(int j) { return free_line("  Bed Layer: " + free_int(j)); }
// The slot numbers count from 1, so callers subtract 1 to index pct and pcents_used. Pass only
// percentages that have a slot, as the result is not checked.
int slot_of(int p) { return sed_params.PERCENTILE_SLOT[U(p)]; }
bool given(const SED_BEDLAYER_TYPE& L, int p) { return L.pct[U(slot_of(p) - 1)].given; }
void mark(std::initializer_list<int> ps) {
  for (int p : ps) sed_params.pcents_used[U(slot_of(p) - 1)] = true;
}
// Percentile p of layer L into a cell array (mm).
Array1<float> read_pct(const SED_BEDLAYER_TYPE& L, int p) {
  const SED_PCT_SLOT& s = L.pct[U(slot_of(p) - 1)];
  Array1<float> v(U(grid_sizes.NCELLS_D), 0.0f);
  sed_read_grain_dataset(s.file, s.path, std::span<float>(v.data(), v.size()));
  return v;
}
// Fractions of every cell floored at 1e-20 and scaled to sum 1: no class
// starts empty.
void floor_and_scale(Array2<float>& f, int ncells, int n) {
  for (int i = 1; i <= ncells; ++i) {
    float sum = 0.0f;
    for (int k = 1; k <= n; ++k) {
      float& v = f(U(i), U(k));
      // The negated comparison also catches NaN. As each entry ends at 1e-20 or more, the sum
      // cannot be zero: a cell with all fractions zero comes out with equal shares 1/n.
      if (!(v >= 1.0e-20f)) v = 1.0e-20f;
      sum += v;
    }
    for (int k = 1; k <= n; ++k) f(U(i), U(k)) /= sum;
  }
}
}  // namespace

// Works from the number of percentile datasets: none leads to the fraction list (4) or to no
// composition (0), one to D50 with sigma (1), three to the fixed triples (2 or 3), and other sets
// to the general percentile method (6). Method 5, the fraction dataset, is never detected and has
// to come from the record.
int SED_LAYER_DETECT(int j) {
  SED_BEDLAYER_TYPE& L = sed_layers.at(U(j - 1));
  // A method already stored wins, which also makes repeated calls harmless; PERCENTILE_COUNT is
  // then left as it was.
  if (L.composition != 0) return L.composition;
  int n = 0;
  for (const SED_PCT_SLOT& s : L.pct) n += s.given ? 1 : 0;
  sed_params.PERCENTILE_COUNT = n;
  int m = 0;
  if (n == 0) {
    // Zero is not an error here: the caller lets a lower layer inherit its composition, and stops
    // only for layer 1.
    m = L.fractions.empty() ? 0 : 4;
  } else if (n == 1) {
    if (!given(L, 50) || L.sigma < 1.0f) DIAG_ERROR("Could not determine bed layer composition mode for ", layer_line(j));
    m = 1;
  } else if (n == 2) {
    DIAG_ERROR("Invalid number of input percentile diameter datasets for ", layer_line(j));
  } else if (n == 3) {
    m = given(L, 16) && given(L, 84) ? 2 : given(L, 35) && given(L, 90) ? 3 : 6;
  } else {
    m = 6;
  }
  L.composition = m;
  return m;
}

// Picks the method in a local variable and leaves L.composition alone, so SED_LAYER_DETECT still
// makes its own choice when the layers are built. The spread derived for methods 2 and 3, however,
// is written to the record's sigma.
void SED_CLASS_BOUNDS_FROM_LAYER1() {
  SED_PARAMS& p = sed_params;
  SED_CLASS_DATA& cl = sed_class;
  const int n = p.nsed, nc = grid_sizes.NCELLS;
  if (sed_layers.empty()) DIAG_ERROR("Cannot determine sediment size class diameters");
  SED_BEDLAYER_TYPE& L = sed_layers[0];
  // The method as the record gives it, or as its datasets show it.
  int m = L.composition;
  if (m == 0 && L.specified) {
    int count = 0;
    for (const SED_PCT_SLOT& s : L.pct) count += s.given ? 1 : 0;
    if (count == 1 && given(L, 50) && L.sigma >= 1.0f) m = 1;
    else if (count == 3 && given(L, 16) && given(L, 84)) m = 2;
    else if (count == 3 && given(L, 35) && given(L, 90)) m = 3;
  }
  // Only active cells count, as ghosts lie beyond NCELLS; the double keeps rounding small over
  // many cells.
  auto sum = [nc](const Array1<float>& v) {
    double s = 0.0;
    for (int i = 1; i <= nc; ++i) s += v(U(i));
    return s;
  };
  cl.bounds.assign(U(n + 1), 0.0f);
  cl.diam.assign(U(n), 0.0f);
  // The method needs its datasets (and a log-normal bed its spread).
  if ((m == 1 && (!given(L, 50) || !(L.sigma >= 1.0f))) ||
      (m == 2 && !(given(L, 16) && given(L, 50) && given(L, 84))) ||
      (m == 3 && !(given(L, 35) && given(L, 50) && given(L, 90))))
    m = 0;
  if (m == 1) {
    const Array1<float> d50 = read_pct(L, 50);
    SED_CLASS_LIMITS_RANGE(n, nc, d50, L.sigma, cl.bounds);
  } else if (m == 2 || m == 3) {
    const Array1<float> d50 = read_pct(L, 50);
    const Array1<float> lo = read_pct(L, m == 2 ? 16 : 35), hi = read_pct(L, m == 2 ? 84 : 90);
    // The ratio of sums equals the ratio of the mean diameters. A ratio of 4 gives sigma = 2 by
    // the square root for D84/D16, and about 2.33 by the power 0.61 for D90/D35. The floor avoids
    // a division by zero.
    const double r = sum(hi) / std::max(sum(lo), 1.0e-30);
    L.sigma = static_cast<float>(m == 2 ? std::sqrt(r) : std::pow(r, 0.61));
    SED_CLASS_LIMITS_RANGE(n, nc, d50, L.sigma, cl.bounds);
  } else {
    DIAG_ERROR("Cannot determine sediment size class diameters");
  }
  SED_CLASS_DIAMS(n, cl.bounds, cl.diam);
}

// Runs once per set-up, because it scales the class sizes in place and a second call would scale
// them again. Fractions come first, while classes and datasets are both in mm, then the percentile
// diameters, the thicknesses and last the split, which needs the mixing layer thickness.
void SED_BED_LAYERS_INIT() {
  SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  SED_CLASS_DATA& cl = sed_class;
  const int n = p.nsed, nlay = p.nlay, nc = grid_sizes.NCELLS;
  const uz nd = U(grid_sizes.NCELLS_D);
  // Resized before any reference to a record is taken, since growing the vector may move its
  // elements.
  if (sed_layers.size() < U(nlay)) sed_layers.resize(U(nlay));
  c.pbk.assign(U(nlay), Array2<float>(nd, U(n), 0.0f));
  // 1. Class fractions of every described layer.
  for (int j = 1; j <= nlay; ++j) {
    SED_BEDLAYER_TYPE& L = sed_layers[U(j - 1)];
    // Layer 1 must be described: the cards outside a block (percentile
    // datasets, a fraction list) describe it too.
    bool described = L.specified;
    if (j == 1)
      for (const SED_PCT_SLOT& sl : L.pct) described = described || sl.given;
    if (j == 1) described = described || !L.fractions.empty() || L.composition != 0;
    if (!described) {
      if (j == 1) DIAG_ERROR("Bed composition for first layer must be specified");
      continue;
    }
    const int m = SED_LAYER_DETECT(j);
    Array2<float>& f = c.pbk[U(j - 1)];
    switch (m) {
      case 0:
        if (j == 1) DIAG_ERROR("Bed composition for first layer must be specified");
        break;
      case 1: {
        // A log-normal bed needs its median and its spread, whatever chose
        // the method.
        if (!(L.sigma >= 1.1f) || !given(L, 50)) DIAG_ERROR("Could not determine bed layer composition mode for ", layer_line(j));
        mark({35, 50, 90});
        const Array1<float> d50 = read_pct(L, 50);
        SED_FRAC_D50SIGMA(n, cl.diam, cl.bounds, nc, d50, L.sigma, f);
        break;
      }
      case 2: {
        mark({16, 50, 84});
        const Array1<float> a = read_pct(L, 16), b = read_pct(L, 50), d = read_pct(L, 84);
        SED_FRAC_3PCT(n, cl.diam, cl.bounds, nc, a, b, d, f);
        break;
      }
      case 3: {
        mark({35, 50, 90});
        const Array1<float> a = read_pct(L, 35), b = read_pct(L, 50), d = read_pct(L, 90);
        SED_FRAC_LOGNORMAL(n, cl.diam, cl.bounds, nc, a, b, d, f);
        break;
      }
      case 4: {
        mark({35, 50, 90});
        // A layer without its own list takes the nearest list above.
        const std::vector<float>* list = &L.fractions;
        // Lists above that were already used have been scaled to sum 1, and scaling them again
        // changes nothing of substance.
        for (int m2 = j - 1; list->empty() && m2 >= 1; --m2) list = &sed_layers[U(m2 - 1)].fractions;
        if (list->size() != U(n))
          DIAG_ERROR("Number of sediment classes is defined incorrectly", layer_line(j));
        float sum = 0.0f;
        for (float v : *list) sum += v;
        if (!(sum > 0.0f)) DIAG_ERROR("Number of sediment classes is defined incorrectly", layer_line(j));
        // The list may be in any unit: 20, 30, 50 becomes 0.2, 0.3, 0.5.
        L.fractions = *list;
        for (float& v : L.fractions) v /= sum;
        for (int k = 1; k <= n; ++k)
          for (uz i = 1; i <= nd; ++i) f(i, U(k)) = L.fractions[U(k - 1)];
        break;
      }
      case 5:
        mark({35, 50, 90});
        SED_FRACTION_DATASET_READ(j, L.frac_file, L.frac_path);
        break;
      case 6:
        SED_FRAC_PERCENTILES(j);
        for (int s = 1; s <= 13; ++s)
          if (L.pct[U(s - 1)].given) p.pcents_used[U(s - 1)] = true;
        break;
      default:
        DIAG_ERROR("Could not determine bed layer composition mode for ", layer_line(j));
    }
    // Method 4 has filled the ghost rows too, so they are scaled with the rest; for the other
    // methods only active cells are touched.
    if (m != 0) floor_and_scale(f, m == 4 ? static_cast<int>(nd) : nc, n);
  }
  // 2. Layers without a composition take the nearest layer above.
  for (int j = 2; j <= nlay; ++j) {
    SED_BEDLAYER_TYPE& L = sed_layers[U(j - 1)];
    if (L.composition != 0) continue;
    for (int m = j - 1; m >= 1; --m) {
      const SED_BEDLAYER_TYPE& A = sed_layers[U(m - 1)];
      if (A.composition == 0) continue;
      c.pbk[U(j - 1)] = c.pbk[U(m - 1)];
      L.composition = A.composition;
      L.inherited = true;
      L.frac_file = A.frac_file;
      L.frac_path = A.frac_path;
      L.pct = A.pct;
      break;
    }
  }
  // 3-6. Sizes in metres; the previous level; percentile diameters.
  for (int k = 1; k <= n; ++k) cl.diam(U(k)) *= 0.001f;
  // The conversion waits until all fractions are built and precedes the logarithms, which
  // therefore refer to metres: a bound of 0.2 mm becomes 0.0002 m with logarithm -8.52.
  for (int k = 1; k <= n + 1; ++k) cl.bounds(U(k)) *= 0.001f;
  c.pbk1 = c.pbk[0];
  cl.logdiamlim.assign(U(n + 1), 0.0f);
  for (int k = 1; k <= n + 1; ++k) cl.logdiamlim(U(k)) = std::log(cl.bounds(U(k)));
  c.d50.assign(nd, 0.0f);
  c.d90.assign(nd, 0.0f);
  SEDPERCENTILE(50, c.d50);
  SEDPERCENTILE(90, c.d90);
  // 7-8. Thicknesses.
  c.db.assign(nd, U(nlay), 0.0f);
  for (int j = 1; j <= nlay; ++j) {
    SED_BEDLAYER_TYPE& L = sed_layers[U(j - 1)];
    // Without its own thickness a layer copies the column of the nearest layer above that has a
    // method; that column is already filled because j increases.
    if (L.thickness_method == 0) {
      int m = j - 1;
      while (m >= 1 && sed_layers[U(m - 1)].thickness_method == 0) --m;
      if (m >= 1) {
        const SED_BEDLAYER_TYPE& A = sed_layers[U(m - 1)];
        L.thickness_method = A.thickness_method;
        L.thick_file = A.thick_file;
        L.thick_path = A.thick_path;
        L.thickness = A.thickness;
        for (uz i = 1; i <= nd; ++i) c.db(i, U(j)) = c.db(i, U(m));
        continue;
      }
      L.thickness = p.dbmax;
      // Layer 1 keeps method 0 on the default, so an undescribed layer 2 also lands here and takes
      // dbmax; it then has method 1, and undescribed layers below copy from it.
      if (j > 1) L.thickness_method = 1;
      for (uz i = 1; i <= nd; ++i) c.db(i, U(j)) = p.dbmax;
    } else if (L.thickness_method == 1 && L.thickness >= 0.0f) {
      for (uz i = 1; i <= nd; ++i) c.db(i, U(j)) = L.thickness;
    } else if (L.thickness_method == 3) {
      int st = 0;
      // The reader fills the layer's column directly, which relies on the cells of one layer lying
      // next to each other in memory.
      DATASET_XMDF_SCAL_READ(L.thick_file, L.thick_path, std::span<float>(&c.db(1, U(j)), nd), st);
      if (st != 0) DIAG_ERROR("Problem reading bed layer thickness dataset", layer_line(j));
      sed_dataset_values_check("bed layer thickness", L.thick_file, L.thick_path,
                               std::span<const float>(&c.db(1, U(j)), nd));
    } else {
      DIAG_ERROR("Thickness not given for bed layer", layer_line(j));
    }
  }
  // The input thicknesses are saved before MIXING_LAYER runs; the split reads the old ones from
  // db1 and the mixing thickness from db.
  c.db1 = c.db;
  // 9-11. The mixing layer (no wave fields exist yet), then the split of
  // input layer 1 into the mixing layer and layer 2.
  MIXING_LAYER(false);
  const float lmin = p.BED_LAYERS_MIN_THICKNESS;
  const int N = nlay;
  for (int i = 1; i <= nc; ++i) {
    const float t1 = c.db1(U(i), 1), mix = c.db(U(i), 1);
    // A layer 2 thinner than a bed layer may be: all of input layer 1 mixes.
    if (t1 + 1.0e-6f < 2.0f * lmin || t1 - mix < lmin || N < 3) {
      // Undoes the mixing thickness, so that the cell keeps its input layers and its total
      // thickness.
      c.db(U(i), 1) = t1;
      continue;
    }
    // The two lowest layers merge to free a place, and the layer count and total thickness stay
    // the same. With five layers of 0.5 m and a mixing layer of 0.05 m, the result from the top is
    // 0.05, 0.45, 0.5, 0.5 and 1.0 m.
    const float dN1 = c.db1(U(i), U(N - 1)), dN = c.db1(U(i), U(N));
    c.db(U(i), U(N)) = dN1 + dN;
    // Thickness-weighted mean, taken before the shift below overwrites layer N-1. Equal
    // thicknesses with fractions 0.2 and 0.6 give 0.4.
    for (int k = 1; k <= n; ++k)
      c.pbk[U(N - 1)](U(i), U(k)) =
          (c.pbk[U(N - 2)](U(i), U(k)) * dN1 + c.pbk[U(N - 1)](U(i), U(k)) * dN) / c.db(U(i), U(N));
    // Runs from the bottom up because the fractions move within pbk itself; the other direction
    // would copy one layer into all those below.
    for (int j = N - 2; j >= 2; --j) {
      c.db(U(i), U(j + 1)) = c.db1(U(i), U(j));
      for (int k = 1; k <= n; ++k) c.pbk[U(j)](U(i), U(k)) = c.pbk[U(j - 1)](U(i), U(k));
    }
    c.db(U(i), 2) = t1 - mix;
    // Both parts of input layer 1 keep its composition, so pbk[0] does not change and pbk1, set
    // earlier, still matches it.
    for (int k = 1; k <= n; ++k) c.pbk[1](U(i), U(k)) = c.pbk[0](U(i), U(k));
  }
  // The previous level now equals the split bed, so the run starts without an apparent thickness
  // change.
  c.db1 = c.db;
}

}  // namespace vrx

// The two blocks of the sediment cards. A size-class block: one class per
// block, its cards read into a new class record; the records kept in
// ascending order of characteristic diameter. A bed-layer block: the
// thickness and composition of one bed layer, the next one unless it names
// its layer.
#include <cmath>
#include <string>
#include <utility>
#include <vector>
#include <algorithm>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "sediment/sed_blocks.h"
#include "sediment/sed_cards.h"
#include "sediment/sed_data.h"
#include "grid/grid_data.h"

namespace vrx {

namespace {

// The physical ranges of the numbers of the two blocks, by card, in the
// units the records hold: a bed layer's thickness is never negative and
// never reaches 10 km; no grain is 10 m across or falls at 100 m/s. A value
// outside stops the run naming the card and its line.
constexpr CARD_RANGE kSedBlockRanges[] = {
    {"DIAMETER", {0.0, 1.0e4, "grain size (mm)"}},
    {"DIAMETER_LIMITS", {0.0, 1.0e4, "grain size (mm)"}},
    {"COREY_SHAPE_FACTOR", {0.0, 10.0, "Corey shape factor"}},
    {"FALL_VELOCITY", {0.0, 100.0, "fall velocity (m/s)"}},
    {"SHIELDS_PARAMETER", {0.0, 10.0, "critical Shields parameter"}},
    {"CRITICAL_SHEAR_STRESS", {0.0, 1.0e4, "critical shear stress (Pa)"}},
    {"THICKNESS", {0.0, 1.0e4, "bed layer thickness (m)"}},
    {"STANDARD_DEVIATION", {-100.0, 100.0, "geometric standard deviation of the grain sizes"}},
};
const VALUE_RANGE& block_range(std::string_view row) { return *card_range_of(kSedBlockRanges, row); }

// An error of the current card of a block: what is wrong, then the card line
// and where it stands in the control file.
std::string card_text() {
  std::string_view l = rtrim(card_line());
  l.remove_prefix(std::min(l.size(), l.find_first_not_of(" \t")));
  return "  Card: " + std::string(l);
}
[[noreturn]] void block_card_fatal(std::string_view problem, std::string_view detail) {
  DIAG_ERROR(problem, detail, card_text(), card_where());
}

// Lines of a block, comment and blank lines not counted.
constexpr int SIZECLASS_BLOCK_LINES = 10;
constexpr int BEDLAYER_BLOCK_LINES = 30;

bool among(std::string_view name, std::initializer_list<std::string_view> names) {
  for (auto n : names)
    if (name == n) return true;
  return false;
}

// The n numbers after the card name; missing or unreadable: fatal.
void block_reals(float* v, int n) {
  const std::string& line = card_line();
  TokenReader r(line);
  std::string name;
  r.next(name);
  for (int k = 0; k < n; ++k) {
    int st = r.next(v[k]);
    if (st == -1) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
    if (st > 0) CARD_VALUE_FATAL(line, "  Card value is not a number", card_where());
  }
}

// The grain formula that the word after the card name names: "SO"
// (SOULSBY, or SO, SOU, ...), "WU", or "" for any other word.
std::string formula_word() {
  TokenReader r(card_line());
  std::string name, w;
  r.next(name);
  r.next(w);
  static constexpr const char* kNames[] = {"SOULSBY", "WU"};
  const int k = sed_name_code(w, kNames, 2);
  return k == 1 ? "SO" : k == 2 ? "WU" : "";
}

// The diameter a class is ordered by: given, or the geometric mean of its
// limits.
float characteristic_diameter(const SED_SIZECLASS_TYPE& c) {
  if (c.diameter_method == 2) return std::sqrt(c.diameter_lower * c.diameter_upper);
  return c.diameter;
}

// One card of the block; false for the closing card.
bool sizeclass_card(const CARD_BLOCK& b, const std::string& name, SED_SIZECLASS_TYPE& c) {
  int st = 0;
  if (among(name, {"SEDIMENT_SIZE_CLASS_END", "END"})) return false;
  if (name == "NAME") {
    TokenReader r(card_line());
    std::string n;
    r.next(n);
    if (r.next(n) != 0) CARD_VALUE_FATAL(card_line(), "  Missing Card Value", card_where());
    c.name = n;
  } else if (among(name, {"DIAMETER", "CHARACTERISTIC_DIAMETER"})) {
    CARD_VALUE_UNITS("mm", "mm", c.diameter, st);
    if (c.diameter < 0.0f) CARD_VALUE_FATAL(card_line(), "  A grain size must not be negative", card_where());
    CARD_RANGE_CHECK(c.diameter, block_range("DIAMETER"));
    c.diameter_method = 1;
  } else if (among(name, {"DIAMETER_LIMITS", "DIAMETER_BOUNDS"})) {
    float v[2];
    block_reals(v, 2);
    for (float d : v) CARD_RANGE_CHECK(d, block_range("DIAMETER_LIMITS"));
    c.diameter_lower = v[0];
    c.diameter_upper = v[1];
    c.diameter_method = 2;
  } else if (among(name, {"COREY_SHAPE_FACTOR", "SHAPE_FACTOR", "SHAPE"})) {
    block_reals(&c.corey_factor, 1);
    CARD_RANGE_CHECK(c.corey_factor, block_range("COREY_SHAPE_FACTOR"));
    c.corey_given = true;
  } else if (name == "FALL_VELOCITY") {
    const std::string w = formula_word();
    if (w == "SO") {
      c.fallvel_method = 2;
    } else if (w == "WU") {
      c.fallvel_method = 3;
    } else {
      CARD_VALUE_UNITS("m/s", "m/s", c.fallvel, st, &block_range("FALL_VELOCITY"));
      c.fallvel_method = 1;
    }
  } else if (name == "FALL_VELOCITY_FORMULA") {
    const std::string w = formula_word();
    if (w == "WU") {
      c.fallvel_method = 3;
    } else {
      if (w != "SO")
        DIAG_WARNING("Invalid Sediment Fall Velocity Formula", "  Using SOULSBY",
                     card_text(), card_where());
      c.fallvel_method = 2;
    }
  } else if (among(name, {"SHIELDS_PARAMETER", "SHIELDS", "CRITICAL_SHIELDS", "CRITICAL_SHIELDS_PARAMETER"})) {
    block_reals(&c.critical_shields, 1);
    CARD_RANGE_CHECK(c.critical_shields, block_range("SHIELDS_PARAMETER"));
    c.critical_method = 1;
  } else if (among(name, {"CRITICAL_SHEAR_FORMULA", "CRITICAL_STRESS_FORMULA"})) {
    const std::string w = formula_word();
    if (w == "WU") {
      c.critical_method = 4;
    } else {
      if (w != "SO")
        DIAG_WARNING("Invalid Sediment Critical Shear Stress Formula", "  Using SOULSBY",
                     card_text(), card_where());
      c.critical_method = 3;
    }
  } else if (among(name, {"CRITICAL_SHEAR_STRESS", "CRITICAL_STRESS", "CRITICAL_SHEAR"})) {
    const std::string w = formula_word();
    if (w == "SO") {
      c.critical_method = 3;
    } else if (w == "WU") {
      c.critical_method = 4;
    } else {
      CARD_VALUE_UNITS("Pa", "Pa", c.critical_stress, st, &block_range("CRITICAL_SHEAR_STRESS"));
      c.critical_method = 2;
    }
  } else {
    CARD_BLOCK_UNKNOWN(b, name);
  }
  return true;
}

}  // namespace

void SED_SIZECLASS_BLOCK() {
  SED_PARAMS& p = sed_params;
  const std::string begin_where = card_where();
  const CARD_BLOCK b = card_block_start("Size-class", "SEDIMENT_SIZE_CLASS_BEGIN", {"SEDIMENT_SIZE_CLASS_END", "END"});
  p.nsed += 1;
  sed_sizeclasses.resize(static_cast<std::size_t>(p.nsed));
  SED_SIZECLASS_TYPE& c = sed_sizeclasses.back();
  std::string line;
  int counted = 0;
  bool closed = false;
  while (counted < SIZECLASS_BLOCK_LINES && control_next_line(line)) {
    const std::string name = card_name_of(line);
    if (name.empty() || is_comment_token(name)) continue;
    ++counted;
    // The next class's block before this one's end card: the cards after it
    // would be read as this class's.
    if (name == "SEDIMENT_SIZE_CLASS_BEGIN")
      card_block_unended(b, name + " at line " + std::to_string(card_line_number()));
    if (!among(name, {"SEDIMENT_SIZE_CLASS_END", "END"})) CARD_BLOCK_HEARD(b, name);
    if (!sizeclass_card(b, name, c)) {
      closed = true;
      break;
    }
  }
  if (!closed && counted == SIZECLASS_BLOCK_LINES)
    DIAG_WARNING("Size-class block not closed within 10 card lines", "  The block begins at:",
                 "  " + begin_where.substr(2));
  if (c.diameter_method == 0 || (c.diameter_method == 1 && c.diameter < 0.0f))
    DIAG_ERROR("No characteristic grain size specified for sediment size class", begin_where,
               "  Card: SEDIMENT_SIZE_CLASS_BEGIN: the class has no DIAMETER or DIAMETER_LIMITS card");
  // The file ended inside the block: the cards meant to follow it are lost.
  if (!closed && counted < SIZECLASS_BLOCK_LINES)
    DIAG_ERROR("Size-class block not closed: the control file ends before SEDIMENT_SIZE_CLASS_END",
               "  The block begins at:", "  " + begin_where.substr(2));
  // Ascending characteristic diameter, by selection. A class finer than one
  // given before it takes that one's number: the lists of fractions follow
  // the numbering, so the user is told.
  auto& r = sed_sizeclasses;
  const float d_new = characteristic_diameter(r.back());
  // Two classes of one size: a block given twice, or a slip in a diameter.
  for (std::size_t k = 0; k + 1 < r.size(); ++k)
    if (d_new == characteristic_diameter(r[k]))
      DIAG_ERROR("Size class of the block at line " + std::to_string(b.begin_line) + " (" + free_real(d_new) +
                     " mm) has the size of a class given before it",
                 "  Each class needs a size of its own: the classes are told apart, and numbered, by their size",
                 "  " + begin_where.substr(2));
  for (std::size_t k = 0; k + 1 < r.size(); ++k)
    if (d_new < characteristic_diameter(r[k])) {
      DIAG_WARNING("Size class of the block at line " + std::to_string(b.begin_line) + " (" + free_real(d_new) +
                       " mm) is finer than a class given before it",
                   "  The classes are numbered from the finest: it becomes class " + std::to_string(k + 1) +
                       ", and the lists of fractions of the bed layers follow that order.",
                   "  Control file: " + control.path);
      break;
    }
  for (std::size_t i = 0; i + 1 < r.size(); ++i) {
    std::size_t j = i;
    for (std::size_t k = i + 1; k < r.size(); ++k)
      if (characteristic_diameter(r[k]) < characteristic_diameter(r[j])) j = k;
    if (j != i) std::swap(r[i], r[j]);
  }
}

namespace {

using uz = std::size_t;

// The class fractions of a layer: the count (it must be the class count),
// then one value per class, normalised to sum 1.
void fraction_card(SED_BEDLAYER_TYPE& L, int layer) {
  const std::string& line = card_line();
  TokenReader r(line);
  std::string name;
  r.next(name);
  int n = 0;
  int st = r.next(n);
  CARD_VALUE_STATUS(st);
  // The class count bounds the list before anything is sized by it.
  if (n != sed_params.nsed)
    block_card_fatal("Number of sediment classes is defined incorrectly",
                     "  The list gives " + std::to_string(n) + " fractions for " + std::to_string(sed_params.nsed) +
                         " size classes");
  std::vector<float> f(static_cast<uz>(n));
  double sum = 0.0;
  for (float& x : f) {
    if (r.next(x) != 0 || !std::isfinite(x))
      block_card_fatal("Could not read sediment size class fractions ", " for bed layer " + std::to_string(layer));
    if (x < 0.0f)
      block_card_fatal("Sediment size class fractions must not be negative", " for bed layer " + std::to_string(layer));
    sum += x;
  }
  // A value after the n-th: the count and the list disagree.
  if (!r.at_end())
    CARD_VALUE_FATAL(line,
                     "  The count gives " + std::to_string(n) + " fractions, but " + std::to_string(r.remaining()) +
                         (r.remaining() == 1 ? " value follows" : " values follow") + " them",
                     card_where());
  if (!(sum > 0.0))
    block_card_fatal("Sediment size class fractions sum to zero", " for bed layer " + std::to_string(layer));
  sed_fractions_sum_warning(sum, layer);
  for (float& x : f) x = static_cast<float>(x / sum);
  L.fractions = std::move(f);  // a second list replaces the first
}

// A percentile dataset card (D50_DATASET and the like).
void percentile_card(const std::string& name, SED_BEDLAYER_TYPE& L) {
  std::string file, path;
  CARD_DATASET(grid_settings.grid_file, run_files.flow_path, file, path);
  if (rtrim(file).empty() || rtrim(path).empty()) return;
  const std::string digits = name.substr(1, 2);
  int p = 0;
  for (char ch : digits) {
    if (ch == ' ') continue;
    if (ch < '0' || ch > '9') CARD_VALUE_FATAL(card_line(), "  Percentile is not a number", card_where());
    p = 10 * p + (ch - '0');
  }
  const int slot = (p >= 1 && p <= 99) ? sed_params.PERCENTILE_SLOT[uz(p)] : 0;
  if (slot == 0) {
    DIAG_WARNING("Grain-size percentile not available: " + name,
                 "  Percentiles: 05 10 16 20 30 35 40 50 65 75 84 90 95", "  The card is ignored",
                 card_where());
    return;
  }
  SED_PCT_SLOT& s = L.pct[uz(slot - 1)];
  s.file = file;
  s.path = path;
  s.given = true;
}

// Raises the layer count to `layer` and grows the records.
void layers_at_least(int layer) {
  if (layer > sed_params.nlay) sed_params.nlay = layer;
  SED_BEDLAYER_ALLOC();
}

}  // namespace

void SED_BEDLAYER_ALLOC() {
  SED_PARAMS& p = sed_params;
  if (p.nlay == 0) p.nlay = 1;
  if (sed_layers.size() < uz(p.nlay)) sed_layers.resize(uz(p.nlay));
}

void SED_BEDLAYER_BLOCK() {
  SED_PARAMS& p = sed_params;
  const std::string begin_where = card_where();
  const CARD_BLOCK b = card_block_start("Bed-layer", "BED_LAYER_BEGIN", {"BED_LAYER_END", "END"});
  p.BED_LAYERS_NUMBER += 1;
  int layer = p.BED_LAYERS_NUMBER;
  layers_at_least(layer);
  std::string line;
  int counted = 0;
  bool closed = false;
  while (counted < BEDLAYER_BLOCK_LINES && control_next_line(line)) {
    const std::string name = card_name_of(line);
    if (name.empty() || is_comment_token(name)) continue;
    ++counted;
    SED_BEDLAYER_TYPE& L = sed_layers[uz(layer - 1)];
    int st = 0;
    if (among(name, {"BED_LAYER_END", "END"})) {
      closed = true;
      break;
    }
    // The next layer's block before this one's end card: the cards after it
    // would be read as this layer's.
    if (name == "BED_LAYER_BEGIN")
      card_block_unended(b, name + " at line " + std::to_string(card_line_number()));
    CARD_BLOCK_HEARD(b, name);
    if (among(name, {"BED_LAYER_NUMBER", "LAYER_NUMBER", "BED_LAYER_ID", "LAYER", "LAYER_ID"})) {
      TokenReader r(line);
      std::string n;
      int k = 0;
      r.next(n);
      if (r.next(k) != 0) CARD_VALUE_FATAL(line, "  Card value is not a number", card_where());
      if (k < 1) block_card_fatal("Bed layer numbers begin at 1", "  Bed layer: " + std::to_string(k));
      if (k > SED_MAX_BED_LAYERS)
        DIAG_ERROR("Bed layer number beyond what a run holds", "  Bed layer: " + std::to_string(k),
                   "  At most " + std::to_string(SED_MAX_BED_LAYERS) + " bed layers", card_text(), card_where());
      layer = k;
      layers_at_least(layer);
    } else if (among(name, {"INITIAL_THICKNESS_VALUE", "INITIAL_THICKNESS", "THICKNESS_VALUE", "THICKNESS",
                            "THICKNESS_CONSTANT"})) {
      CARD_VALUE_UNITS("m", "m", L.thickness, st, &block_range("THICKNESS"));
      L.thickness_method = 1;
    } else if (among(name, {"INITIAL_THICKNESS_DATASET", "THICKNESS_DATASET"})) {
      TokenReader r(line);
      std::string n, f, pth;
      r.next(n);
      if (r.next(f) != 0 || r.next(pth) != 0)
        CARD_VALUE_FATAL(line, "  Missing file or dataset path", card_where());
      L.thick_file = f;
      L.thick_path = pth;
      L.thickness_method = 3;
    } else if (among(name, {"BED_COMPOSITION_INPUT", "COMPOSITION_INPUT", "COMPOSITION"})) {
      TokenReader r(line);
      std::string n, w;
      r.next(n);
      if (r.next(w) != 0) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
      const std::string head = w.substr(0, 3);
      uz found = 0;
      for (uz k = 1; k < SED_COMPOSITION_METHOD_TABLE.size() && found == 0; ++k)
        if (head.size() == 3 && std::string_view(SED_COMPOSITION_METHOD_TABLE[k]).substr(0, 3) == head) found = k;
      if (found == 0) sed_unknown_composition(w);
      L.composition = static_cast<int>(found);
    } else if (among(name, {"SEDIMENT_STANDARD_DEVIATION", "GEOMETRIC_STANDARD_DEVIATION", "GEO_STD_DEV",
                            "STANDARD_DEVIATION", "SIGMA"})) {
      float sg = 0.0f;
      CARD_VALUE_UNITS("mm", "mm", sg, st, &block_range("STANDARD_DEVIATION"));
      L.sigma = std::min(std::max(sg, 1.1f), 10.0f);
    } else if (among(name, {"SEDIMENT_SIZE_CLASS_FRACTIONS", "SIZE_CLASS_FRACTIONS", "FRACTIONS"})) {
      fraction_card(L, layer);
      L.composition = 4;
    } else if (among(name, {"FRACTIONS_DATASET", "SEDIMENT_FRACTIONS_DATASET"})) {
      CARD_DATASET(grid_settings.grid_file, run_files.flow_path, L.frac_file, L.frac_path);
      L.composition = 5;
    } else if (name.size() >= 11 && name.substr(3, 8) == "_DATASET") {
      percentile_card(name, L);
    } else {
      CARD_BLOCK_UNKNOWN(b, name);
    }
  }
  if (!closed && counted == BEDLAYER_BLOCK_LINES)
    DIAG_ERROR("Bed-layer block not closed within 30 card lines: BED_LAYER_END is missing",
               "  The block begins at:", "  " + begin_where.substr(2));
  if (!closed && counted < BEDLAYER_BLOCK_LINES)
    DIAG_ERROR("Bed-layer block not closed: the control file ends before BED_LAYER_END",
               "  The block begins at:", "  " + begin_where.substr(2));
  SED_BEDLAYER_TYPE& L = sed_layers[uz(layer - 1)];
  if (L.specified)
    DIAG_ERROR("Problem specify sediment bed layers", "Bed layer " + std::to_string(layer) + " already specified",
               "  Card: BED_LAYER_BEGIN: a second block for the layer", begin_where);
  L.specified = true;
}

}  // namespace vrx

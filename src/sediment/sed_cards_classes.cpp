// The sediment cards that give the grain sizes outside the size-class
// blocks: the single grain size, the fall velocity, the class count and the
// class lists, the percentile datasets of the bed, and the bed-layer and
// composition cards of a bed of several size classes.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "sediment/sed_blocks.h"
#include "sediment/sed_cards.h"
#include "sediment/sed_data.h"
#include "sediment/sediment.h"

namespace vrx {

namespace {

using uz = std::size_t;

// The physical range of the numbers of the grain-size and bed-layer cards, by
// card, in the units the settings hold; a list card's every value is checked.
// A value outside stops the run naming the card and its line.
constexpr CARD_RANGE kSedClassRanges[] = {
    {"CONSTANT_GRAIN_SIZE", {0.0, 1.0e4, "grain size (mm)"}},
    {"SEDIMENT_GRAIN_SIZE", {0.0, 1.0e4, "grain size (mm)"}},
    {"TRANSPORT_GRAIN_SIZE", {0.0, 1.0e4, "grain size (mm)"}},
    {"SEDIMENT_FALL_VELOCITY", {0.0, 100.0, "fall velocity (m/s)"}},
    {"SEDIMENT_FALL_VELOCITIES", {0.0, 100.0, "fall velocity (m/s)"}},
    {"MULTIPLE_GRAIN_SIZES", {0.0, 1.0e4, "grain size (mm)"}},
    {"SEDIMENT_SIZE_CLASS_DIAMETERS", {0.0, 1.0e4, "grain size (mm)"}},
    {"SEDIMENT_SIZE_CLASS_LIMITS", {0.0, 1.0e4, "grain size (mm)"}},
    {"BED_LAYERS_THICKNESS", {0.0, 1.0e4, "bed layer thickness (m)"}},
    {"BED_LAYERS_CONSTANT_THICKNESS", {0.0, 1.0e4, "bed layer thickness (m)"}},
    {"SEDIMENT_STANDARD_DEVIATION", {-100.0, 100.0, "geometric standard deviation of the grain sizes"}},
};

// Every value of the current card within the range of `row` (a card of the
// table above).
void check_values(std::string_view row, std::initializer_list<float> values) {
  if (const VALUE_RANGE* r = card_range_of(kSedClassRanges, row))
    for (float v : values) CARD_RANGE_CHECK(v, *r);
}
void check_values(std::string_view row, const std::vector<float>& values) {
  if (const VALUE_RANGE* r = card_range_of(kSedClassRanges, row))
    for (float v : values) CARD_RANGE_CHECK(v, *r);
}

// "  Card: <the current card line>" for the errors of a card.
std::string card_line_text() { return "  Card: " + std::string(rtrim(card_line())); }

bool classes_among(std::string_view name, std::initializer_list<std::string_view> names) {
  for (auto n : names)
    if (name == n) return true;
  return false;
}

// A list card: the count n, then n numbers, all on the card line.
std::vector<float> card_list(int max_count, std::string_view what) {
  return CARD_COUNTED_LIST(1, max_count, what);
}

// The sizes of a class list in ascending order: the classes are numbered
// from the finest, and every list of fractions follows that numbering, so a
// list given in another order would put each fraction on another size.
void ascending_sizes(const std::vector<float>& v) {
  for (std::size_t k = 1; k < v.size(); ++k) {
    // A size given twice makes two classes (or a class between two limits)
    // of one size: a repeated value, or a slip for a coarser one.
    if (v[k] == v[k - 1])
      CARD_VALUE_FATAL(card_line(),
                       "  " + free_real(v[k]) + " mm is given twice (values " + std::to_string(k) + " and " +
                           std::to_string(k + 1) + "): each size must be coarser than the one before it",
                       card_where());
    if (v[k] < v[k - 1])
      CARD_VALUE_FATAL(card_line(),
                       "  The sizes must be given from the finest to the coarsest: " + free_real(v[k]) +
                           " mm follows " + free_real(v[k - 1]) +
                           " mm (the classes' fractions follow the order of this list)",
                       card_where());
  }
}

// Grain sizes of a list: each one given, so each above 0.
void positive_sizes(const std::vector<float>& v) {
  for (float d : v)
    if (!(d > 0.0f)) CARD_VALUE_FATAL(card_line(), "  A grain size must be greater than 0", card_where());
}

int card_int() {
  const std::string& line = card_line();
  TokenReader r(line);
  std::string name;
  r.next(name);
  int n = 0;
  int st = r.next(n);
  CARD_VALUE_STATUS(st);
  return n;
}

std::string card_word() {
  TokenReader r(card_line());
  std::string name, w;
  r.next(name);
  r.next(w);
  return w;
}

float card_real() {
  const std::string& line = card_line();
  TokenReader r(line);
  std::string name;
  r.next(name);
  float v = 0.0f;
  int st = r.next(v);
  if (st == -1) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
  if (st > 0 || !std::isfinite(v)) CARD_VALUE_FATAL(line, "  Card value is not a number", card_where());
  return v;
}

// The thicknesses of the top layers, in order; the layers below the last
// one given take its thickness.
void thickness_list_card() {
  SED_PARAMS& p = sed_params;
  const std::vector<float> v = card_list(SED_MAX_BED_LAYERS, "bed layers");
  check_values("BED_LAYERS_THICKNESS", v);
  const int n = static_cast<int>(v.size());
  p.BED_LAYERS_NUMBER = n;
  p.nlay = std::max(p.nlay, n);
  SED_BEDLAYER_ALLOC();
  for (uz j = 0; j < sed_layers.size(); ++j) {
    sed_layers[j].thickness = v[std::min(j, v.size() - 1)];
    sed_layers[j].thickness_method = 1;
  }
}

}  // namespace

void sed_unknown_composition(const std::string& word) {
  std::string words;
  for (std::size_t k = 1; k <= 6; ++k) words += std::string(k > 1 ? ", " : "") + SED_COMPOSITION_METHOD_TABLE[k];
  CARD_VALUE_FATAL(card_line(), "  Unknown bed composition \"" + word + "\": " + words, card_where());
}

void sed_fractions_sum_warning(double sum, int layer) {
  if (std::fabs(sum - 1.0) > 0.01)
    DIAG_WARNING("Sediment size class fractions of bed layer " + std::to_string(layer) + " sum to " +
                     free_real(static_cast<float>(sum)),
                 "  Each is taken as its share of the sum", card_where());
}

namespace {

// The class fractions of the top layer (as given; the set-up scales them),
// and every layer described by class fractions: a layer without its own list
// takes the nearest one above it.
void class_fractions_card() {
  SED_PARAMS& p = sed_params;
  const std::vector<float> v = card_list(SED_MAX_SIZE_CLASSES, "size classes");
  if (static_cast<int>(v.size()) < p.nsed)
    DIAG_ERROR("Number of sediment classes is defined incorrectly", "  Check card: SEDIMENT_SIZE_CLASS_DIAMETER",
               card_line_text(), card_where());
  double sum = 0.0;
  for (float x : v) {
    if (x < 0.0f)
      DIAG_ERROR("Sediment size class fractions must not be negative", " for bed layer 1", card_line_text(),
                 card_where());
    sum += x;
  }
  if (!(sum > 0.0))
    DIAG_ERROR("Sediment size class fractions sum to zero", " for bed layer 1", card_line_text(), card_where());
  sed_fractions_sum_warning(sum, 1);
  p.nsed = std::max(p.nsed, static_cast<int>(v.size()));
  SED_BEDLAYER_ALLOC();
  sed_layers[0].fractions = v;
  for (SED_BEDLAYER_TYPE& L : sed_layers) {
    L.composition = 4;
    L.specified = true;
  }
  p.singlesize = false;
}

// The single grain size of CONSTANT_GRAIN_SIZE, SEDIMENT_GRAIN_SIZE and
// TRANSPORT_GRAIN_SIZE: one class, one bed layer.
void single_size_card(std::string_view card) {
  SED_PARAMS& p = sed_params;
  float d = 0.0f;
  int st = 0;
  CARD_VALUE_UNITS("mm", "mm", d, st);
  if (d < 0.0f) CARD_VALUE_FATAL(card_line(), "  A grain size must not be negative", card_where());
  check_values(card, {d});
  p.CONSTANT_GRAIN_SIZE = d;
  fric_sed.constant_grain_size = d;  // the bed friction's grain size, also without transport
  p.nsed = 1;
  p.nlay = 1;
  SED_SIZECLASS_ALLOC();
  SED_BEDLAYER_ALLOC();
  sed_sizeclasses[0].diameter = d;
  p.singlesize = true;
  if (card == "CONSTANT_GRAIN_SIZE") {
    p.CONSTANT_GRAIN_SIZE_GIVEN = true;
    p.USE_D50_DATASET = false;
    p.GRAIN_SIZE_FROM_D50 = false;
  } else if (card == "SEDIMENT_GRAIN_SIZE") {
    p.USE_D50_DATASET = false;
  } else {
    p.USE_D50_DATASET = true;
    p.TRANSPORT_GRAIN_SIZE_GIVEN = true;
    p.GRAIN_SIZE_FROM_D50 = false;
  }
}

// A percentile dataset for every bed layer; p from the card name, or from
// the end of the dataset path (CUSTOM_DATASET).
void percentile_dataset_card(std::string_view card) {
  SED_PARAMS& p = sed_params;
  std::string file, path;
  CARD_DATASET(grid_settings.grid_file, run_files.flow_path, file, path);
  const bool custom = card == "CUSTOM_DATASET";
  const std::string_view tp = rtrim(path);
  const std::string digits = custom ? std::string(tp.size() >= 2 ? tp.substr(tp.size() - 2) : tp)
                                    : std::string(card.substr(1, 2));
  int pct = 0;
  bool ok = !digits.empty();
  for (char ch : digits) {
    if (ch < '0' || ch > '9') ok = false;
    else pct = 10 * pct + (ch - '0');
  }
  const int slot = ok && pct >= 1 && pct <= 99 ? p.PERCENTILE_SLOT[uz(pct)] : 0;
  if (slot == 0) {
    DIAG_WARNING("Grain-size percentile not available: " + std::string(card),
                 "  Percentiles: 05 10 16 20 30 35 40 50 65 75 84 90 95", "  The card is ignored", card_where());
    return;
  }
  if (!custom && pct == 50) p.USE_D50_DATASET = true;
  p.nlay = std::max(p.nlay, 1);
  SED_BEDLAYER_ALLOC();
  for (SED_BEDLAYER_TYPE& L : sed_layers) {
    SED_PCT_SLOT& s = L.pct[uz(slot - 1)];
    s.file = file;
    s.path = path;
    s.given = true;
  }
}

}  // namespace

void SED_SIZECLASS_ALLOC() {
  const int n = std::max(sed_params.nsed, 0);
  if (sed_sizeclasses.size() != uz(n)) sed_sizeclasses.resize(uz(n));
}

bool sed_percentile_card(std::string_view card) {
  return card.size() >= 11 && card.substr(3, 8) == "_DATASET" && card[1] >= '0' && card[1] <= '9' &&
         card[2] >= '0' && card[2] <= '9';
}

bool SED_CLASS_CARD(std::string_view card) {
  SED_PARAMS& p = sed_params;
  if (classes_among(card, {"CONSTANT_GRAIN_SIZE", "SEDIMENT_GRAIN_SIZE", "TRANSPORT_GRAIN_SIZE"})) {
    single_size_card(card);
  } else if (card == "SEDIMENT_FALL_VELOCITY") {
    if (p.nsed > 1)
      DIAG_ERROR("Use SEDIMENT_FALL_VELOCITIES for multiple sediment sizes", card_where());
    float w = 0.0f;
    int st = 0;
    CARD_VALUE_UNITS("m/s", "m/s", w, st);
    check_values(card, {w});
    p.nsed = 1;
    p.nlay = 1;
    SED_SIZECLASS_ALLOC();
    sed_sizeclasses[0].fallvel = w;
    sed_sizeclasses[0].fallvel_method = 1;
  } else if (card == "SEDIMENT_FALL_VELOCITIES") {
    const std::vector<float> v = card_list(SED_MAX_SIZE_CLASSES, "size classes");
    check_values(card, v);
    p.nsed = static_cast<int>(v.size());
    SED_SIZECLASS_ALLOC();
    for (uz k = 0; k < v.size(); ++k) {
      sed_sizeclasses[k].fallvel = v[k];
      sed_sizeclasses[k].fallvel_method = 1;
    }
  } else if (classes_among(card, {"SEDIMENT_FALL_VELOCITY_FORMULA", "SEDIMENT_FALL_VEL_FORM", "FALL_VELOCITY_FORMULA"})) {
    const std::string word = card_word();
    static constexpr const char* kNames[] = {"SOULSBY", "WU"};
    const int k = sed_name_code(word, kNames, 2);
    const int m = k == 1 ? 2 : k == 2 ? 3 : 0;
    // A formula that is not one of the two would leave the fall velocities
    // as they stood without a word.
    if (m == 0)
      CARD_VALUE_FATAL(card_line(), "  Unknown fall-velocity formula \"" + word + "\": SOULSBY or WU", card_where());
    for (SED_SIZECLASS_TYPE& c : sed_sizeclasses) c.fallvel_method = m;
  } else if (card == "SEDIMENT_SIZE_CLASS_NUMBER") {
    p.nsed = CARD_COUNT(card_int(), 1, SED_MAX_SIZE_CLASSES, "size classes", false);
  } else if (classes_among(card, {"MULTIPLE_GRAIN_SIZES", "SEDIMENT_SIZE_CLASS_DIAMETERS"})) {
    std::vector<float> v = card_list(SED_MAX_SIZE_CLASSES, "size classes");
    positive_sizes(v);
    check_values(card, v);
    if (card == "SEDIMENT_SIZE_CLASS_DIAMETERS" && static_cast<int>(v.size()) < p.nsed)
      DIAG_ERROR("Number of sediment classes is defined incorrectly", "  Check card: SEDIMENT_SIZE_CLASS_DIAMETER",
                 card_where());
    ascending_sizes(v);
    p.nsed = static_cast<int>(v.size());
    SED_SIZECLASS_ALLOC();
    for (uz k = 0; k < v.size(); ++k) {
      sed_sizeclasses[k].diameter = v[k];
      sed_sizeclasses[k].diameter_method = 1;
    }
    p.singlesize = false;
  } else if (card == "SEDIMENT_SIZE_CLASS_LIMITS") {
    std::vector<float> v = card_list(SED_MAX_SIZE_CLASSES + 1, "class limits");
    positive_sizes(v);
    check_values(card, v);
    if (v.size() < 2) CARD_VALUE_FATAL(card_line(), "  At least two class limits are needed", card_where());
    ascending_sizes(v);
    p.nsed = static_cast<int>(v.size()) - 1;
    SED_SIZECLASS_ALLOC();
    for (uz k = 0; k + 1 < v.size(); ++k) {
      sed_sizeclasses[k].diameter_lower = v[k];
      sed_sizeclasses[k].diameter_upper = v[k + 1];
      sed_sizeclasses[k].diameter_method = 2;
    }
    p.singlesize = false;
  } else if (sed_percentile_card(card) || card == "CUSTOM_DATASET") {
    percentile_dataset_card(card);
  } else if (classes_among(card, {"BED_LAYERS_MAX_NUMBER", "BED_LAYER_MAX_NUMBER"})) {
    p.nlay = CARD_COUNT(card_int(), 0, SED_MAX_BED_LAYERS, "bed layers", false);
    SED_BEDLAYER_ALLOC();
  } else if (card == "BED_LAYERS_NUMBER") {
    // The layers described so far: the next bed-layer block describes the
    // layer after them.
    p.BED_LAYERS_NUMBER = CARD_COUNT(card_int(), 0, SED_MAX_BED_LAYERS, "bed layers", false);
  } else if (classes_among(card, {"BED_LAYERS_THICKNESS", "BED_LAYER_THICKNESSES", "BED_LAYER_THICKNESS",
                          "BED_LAYER_THICKNESS_LIST"})) {
    thickness_list_card();
  } else if (classes_among(card, {"BED_LAYERS_CONSTANT_THICKNESS", "BED_LAYER_CONSTANT_THICKNESS",
                          "BED_LAYERS_THICKNESS_CONSTANT", "BED_LAYER_THICKNESS_CONSTANT"})) {
    const float t = card_real();
    check_values("BED_LAYERS_CONSTANT_THICKNESS", {t});
    SED_BEDLAYER_ALLOC();
    for (SED_BEDLAYER_TYPE& L : sed_layers) {
      L.thickness = t;
      L.thickness_method = 1;
    }
  } else if (card == "BED_LAYER_THICKNESS_INPUT") {
    const std::string w = card_word();
    for (std::size_t k = 1; k <= 3; ++k)
      if (w == SED_THICKNESS_METHOD_TABLE[k]) {
        for (SED_BEDLAYER_TYPE& L : sed_layers) L.thickness_method = static_cast<int>(k);
        break;
      }
    p.singlesize = false;
  } else if (card == "BED_LAYER_THICKNESS_DATASET") {
    std::string file, path;
    CARD_DATASET(grid_settings.grid_file, run_files.flow_path, file, path);
    SED_BEDLAYER_ALLOC();
    for (SED_BEDLAYER_TYPE& L : sed_layers) {
      L.thick_file = file;
      L.thick_path = path;
      L.thickness_method = 3;
    }
    p.singlesize = false;
  } else if (card == "SEDIMENT_SIZE_CLASS_FRACTIONS") {
    class_fractions_card();
  } else if (card == "BED_COMPOSITION_INPUT") {
    SED_BEDLAYER_ALLOC();
    const std::string word = card_word();
    const std::string w = word.substr(0, 3);
    std::size_t found = 0;
    for (std::size_t k = 1; k <= 6 && found == 0; ++k)
      if (w.size() == 3 && std::string_view(SED_COMPOSITION_METHOD_TABLE[k]).substr(0, 3) == w) found = k;
    if (found == 0) sed_unknown_composition(word);
    sed_layers[0].composition = static_cast<int>(found);
    p.singlesize = false;
    for (SED_BEDLAYER_TYPE& L : sed_layers) {
      L.composition = sed_layers[0].composition;
      L.specified = true;
    }
  } else if (card == "BED_FRACTIONAL_COMPOSITION_DATASET") {
    std::string file, path;
    CARD_DATASET(grid_settings.grid_file, run_files.flow_path, file, path);
    p.BED_FRACTIONAL_COMPOSITION_DATASET_FILE = file;
    p.BED_FRACTIONAL_COMPOSITION_DATASET_PATH = path;
    SED_BEDLAYER_ALLOC();
    for (SED_BEDLAYER_TYPE& L : sed_layers) {
      L.frac_file = file;
      L.frac_path = path;
      L.composition = 5;
      L.specified = true;
    }
    p.singlesize = false;
  } else if (card == "SEDIMENT_STANDARD_DEVIATION") {
    float sg = 0.0f;
    int st = 0;
    CARD_VALUE_UNITS("mm", "mm", sg, st);
    check_values(card, {sg});
    SED_BEDLAYER_ALLOC();
    sg = std::min(std::max(sg, 1.1f), 10.0f);
    for (SED_BEDLAYER_TYPE& L : sed_layers) {
      L.sigma = sg;
      L.composition = 1;
      L.specified = true;
    }
  } else {
    return false;
  }
  return true;
}

void SED_CARDS(std::string_view card, bool& found) {
  found = true;
  if (SED_SETTING_CARD(card) || SED_CLASS_CARD(card)) return;
  if (card == "SEDIMENT_SIZE_CLASS_BEGIN") SED_SIZECLASS_BLOCK();
  else if (card == "BED_LAYER_BEGIN") SED_BEDLAYER_BLOCK();
  else found = false;
}

}  // namespace vrx

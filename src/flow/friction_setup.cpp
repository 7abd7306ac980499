// Friction settings: defaults, cards, initialisation (roughness constants and
// datasets, wave-current coefficient sets) and the settings summary.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "base/run_files.h"
#include "readers/readers.h"

namespace vrx {

// Turns the friction cards of a run into the global `fric` state and prepares the per-cell
// friction arrays from it. FRIC_DEFAULTS resets that state, then FRIC_CARDS matches each card
// against one table whose small handlers write to `fric`; a constant and a dataset replace each
// other, so the later card wins. FRIC_INIT needs the cards and grid sizes in place: it sizes the
// arrays, fills active cells from the constant or dataset, checks dataset values and copies
// friction to ghost cells. FRIC_SUMMARY then prints the settings and changes nothing in them.
const std::array<const char*, 8> WAVECURRENT_NAMES = {"QUAD", "DATA2", "DATA13", "HT91",
                                                      "F84",  "DSK88", "GM79",   "DYNAMIC"};
// Entry k names friction method k + 1, so the order must match the method numbers. The
// BOTTOM_FRICTION_INPUT card compares against the first three entries alone.
const std::array<const char*, 4> FRIC_INPUT_NAMES = {"DRAG_COEF", "MANNING_COEF",
                                                     "ROUGHNESS_HEIGHT", ""};

// Replaces both structures whole, arrays included, so it has to run before the cards; a later call
// would discard everything read or allocated so far.
void FRIC_DEFAULTS() {
  fric = FRICTION_STATE{};
  fric_sed = FRIC_SEDIMENT_LINK{};
}

namespace {

// Selects how FRIC_CARDS parses the value after the card name. Dataset parses nothing there,
// because its handler fetches the file and path through CARD_DATASET.
enum class FKind { OnOff, Real, Int, Word, Dataset, Units };

// One row of the card table. All names are accepted as aliases, but the first is also the key into
// kFricRanges, so reordering the names can silently drop a range check.
struct FricCard {
  std::vector<const char*> names;
  FKind kind;
  // Receives all four values whatever the kind; those not parsed for this kind arrive as an empty
  // word, 0, 0 and false. A plain function pointer allows captureless lambdas only, hence the
  // handlers work on the global `fric`.
  void (*apply)(const std::string& word, float r, int i, bool b);
};

// Fetches the dataset location and makes it the friction source. Clearing FRIC_CONSTANT_ON matters
// because FRIC_INIT looks at the dataset only when that flag is off, so a constant card given
// earlier no longer counts.
void dataset_card(int method) {
  FRICTION_STATE& f = fric;
  CARD_DATASET(grid_settings.grid_file, run_files.flow_path, f.FRIC_DATASET_FILE,
               f.FRIC_DATASET_PATH);
  f.FRIC_METHOD = method;
  f.FRIC_CONSTANT_ON = false;
}

// The dataset card of each friction method, for messages.
const char* fric_dataset_card(int method) {
  // FRIC_INIT reports read failures only for methods 1 to 3, the ones with a target array, so the
  // default branch then means method 3.
  switch (method) {
    case 1: return "BOTTOM_FRICTION_COEF_DATASET";
    case 2: return "MANNINGS_N_DATASET";
    default: return "ROUGHNESS_HEIGHT_DATASET";
  }
}

// The quantity of each friction method, for messages.
const char* friction_what(int method) {
  switch (method) {
    case 1: return "bottom friction coefficient";
    case 2: return "Manning's n";
    case 3: return "roughness height";
    default: return "linear friction coefficient";
  }
}

// Counterpart of dataset_card: the value, its method and the flag are set together, so a dataset
// card read earlier is ignored by FRIC_INIT. The upper limit is not tested here but by the range
// check in FRIC_CARDS.
void constant_card(int method, float value) {
  // A negative roughness has no physical meaning (Manning's n enters the
  // drag squared, so a sign would pass unseen).
  if (!std::isfinite(value) || value < 0.0f)
    CARD_VALUE_FATAL(card_line(), "  A " + std::string(friction_what(method)) + " must be a number of 0 or more",
                     card_where());
  fric.FRIC_CONSTANT = value;
  fric.FRIC_METHOD = method;
  fric.FRIC_CONSTANT_ON = true;
}

// The physical range of each number card of the table, by the row's first
// name (lengths in metres).
constexpr CARD_RANGE kFricRanges[] = {
    {"WALL_FRICTION_FACTOR", {0.0, 10.0, "wall friction factor"}},
    {"RIPPLE_ROUGHNESS_SCALE_FACTOR", {0.0, 100.0, "roughness scale factor"}},
    {"DUNE_ROUGHNESS_SCALE_FACTOR", {0.0, 100.0, "roughness scale factor"}},
    {"GRAIN_ROUGHNESS_SCALE_FACTOR", {0.0, 100.0, "roughness scale factor"}},
    {"TRANSPORT_ROUGHNESS_SCALE_FACTOR", {0.0, 100.0, "roughness scale factor"}},
    {"MANNINGS_N_CONSTANT", {0.0, 1.0, "Manning's n (s/m^(1/3))"}},
    {"BOTTOM_FRICTION_COEF_CONSTANT", {0.0, 1.0, "bottom friction coefficient"}},
    {"LINEAR_BOTTOM_FRICTION_COEF_CONSTANT", {0.0, 10.0, "linear friction coefficient (m/s)"}},
    {"ROUGHNESS_HEIGHT_CONSTANT", {0.0, 100.0, "roughness height (m)"}},
    {"WAVE_BOTTOM_FRICTION_COEFFICIENT", {0.0, 10.0, "wave bottom friction coefficient"}},
};

}  // namespace

// The range of the values of a friction dataset of `method` (1 friction
// coefficient, 2 Manning's n, 3 roughness height, 4 linear coefficient).
const VALUE_RANGE& fric_dataset_range(int method) {
  // These limits repeat those of the constant cards in kFricRanges, so change both together. They
  // are static because the function returns a reference to one of them.
  static constexpr VALUE_RANGE coef{0.0, 1.0, "bottom friction coefficient"}, n{0.0, 1.0, "Manning's n (s/m^(1/3))"},
      height{0.0, 100.0, "roughness height (m)"}, linear{0.0, 10.0, "linear friction coefficient (m/s)"};
  // Any method other than 1, 2 or 3 gets the linear range.
  return method == 1 ? coef : method == 2 ? n : method == 3 ? height : linear;
}

namespace {

const std::vector<FricCard>& fric_card_table() {
  // Built once, on the first call, and shared by the card reader and the name list. Rows are
  // searched from the top, so a name entered twice would reach only its first row.
  static const std::vector<FricCard> table = {
      {{"USE_WALL_FRICTION_TERMS", "USE_WALL_FRICTION"}, FKind::OnOff,
       [](const std::string&, float, int, bool b) { fric.WALL_FRICTION_ON = b; }},
      {{"WALL_FRICTION_FACTOR"}, FKind::Real,
       [](const std::string&, float r, int, bool) { fric.WALL_FRICTION_FACTOR = r; }},
      {{"BOTTOM_ROUGHNESS_METHOD"}, FKind::Word,
       [](const std::string& w, float, int, bool) {
         // Method 0 computes roughness from bedforms, so it also switches BEDFORM_ON. The other
         // words change the method alone and leave FRIC_CONSTANT_ON as the constant and dataset
         // cards set it.
         if (w == "DYNAMIC" || w == "AUTOMATIC") {
           fric.FRIC_METHOD = 0;
           fric.BEDFORM_ON = true;
         }
         else if (w == "COEFFICIENT" || w == "FRICTION_COEFFICIENT") fric.FRIC_METHOD = 1;
         else if (w == "MANNINGS") fric.FRIC_METHOD = 2;
         else if (w == "ROUGHNESS" || w == "ROUGHNESS_HEIGHT" || w == "HEIGHT") fric.FRIC_METHOD = 3;
         else if (w == "LINEAR_FRICTION_COEFFICIENT") fric.FRIC_METHOD = 4;
         else DIAG_ERROR("Invalid bottom roughness method", card_where());
       }},
      {{"RIPPPLE_METHOD", "RIPPLE_METHOD"}, FKind::Word,
       [](const std::string& w, float, int, bool) {
         // Turns bedforms on but does not select method 0; FRIC_INIT allocates the bedform arrays
         // by FRIC_METHOD, not by this flag.
         fric.BEDFORM_ON = true;
         if (w == "SOULSBY") fric.RIPPLE_METHOD = 1;
         else if (w == "RAUDKIVI") fric.RIPPLE_METHOD = 2;
         else if (w == "VAN_RIJN") fric.RIPPLE_METHOD = 3;
         else if (w == "SOULSBY_WHITEHOUSE" || w == "SOULSBY-WHITEHOUSE") fric.RIPPLE_METHOD = 4;
         else DIAG_ERROR("Invalid wave ripple method", card_where());
       }},
      {{"TRANSPORT_ROUGHNESS_METHOD"}, FKind::Word,
       [](const std::string& w, float, int, bool) {
         // The transport roughness method (it used to overwrite the ripple method).
         fric.BEDFORM_ON = true;
         if (w == "SOULSBY") fric.TRANSPORT_ROUGH_METHOD = 1;
         else if (w == "RAUDKIVI") fric.TRANSPORT_ROUGH_METHOD = 2;
         else if (w == "SOULSBY_WHITEHOUSE" || w == "SOULSBY-WHITEHOUSE") fric.TRANSPORT_ROUGH_METHOD = 2;
         else DIAG_ERROR("Invalid wave ripple method", card_where());
       }},
      {{"RIPPLE_ROUGHNESS_SCALE_FACTOR", "RIPPLE_ROUGHNESS_SCALING_FACTOR",
        "RIPPLE_ROUGH_SCALE_FACTOR"},
       FKind::Real,
       [](const std::string&, float r, int, bool) {
         fric.RIPPLE_ROUGHNESS_SCALE_FACTOR = r;
         fric.BEDFORM_ON = true;
       }},
      {{"DUNE_ROUGHNESS_SCALE_FACTOR", "DUEN_ROUGHNESS_SCALING_FACTOR", "DUNE_ROUGH_SCALE_FACTOR"},
       FKind::Real,
       [](const std::string&, float r, int, bool) {
         fric.DUNE_ROUGHNESS_SCALE_FACTOR = r;
         fric.BEDFORM_ON = true;
       }},
      {{"GRAIN_ROUGHNESS_SCALE_FACTOR", "GRAIN_ROUGHNESS_SCALING_FACTOR",
        "GRAIN_ROUGH_SCALE_FACTOR"},
       FKind::Real,
       [](const std::string&, float r, int, bool) {
         fric.GRAIN_ROUGHNESS_SCALE_FACTOR = r;
         fric.BEDFORM_ON = true;
       }},
      {{"TRANSPORT_ROUGHNESS_SCALE_FACTOR", "TRANSPORT_ROUGHNESS_SCALING_FACTOR"}, FKind::Real,
       [](const std::string&, float r, int, bool) {
         fric.TRANSPORT_ROUGHNESS_SCALE_FACTOR = r;
         fric.BEDFORM_ON = true;
       }},
      {{"MANNINGS_N_DATASET", "MANNING_N_DATASET", "MANNINGS_DATASET", "MANNNING_DATASET"},
       FKind::Dataset, [](const std::string&, float, int, bool) { dataset_card(2); }},
      {{"MANNINGS_N_CONSTANT", "MANNINGS_N_VALUE"}, FKind::Real,
       [](const std::string&, float r, int, bool) { constant_card(2, r); }},
      {{"BOTTOM_FRICTION_COEF_DATASET", "BOTTOM_FRICTION_DATASET", "FRICTION_COEFFICIENT_DATASET"},
       FKind::Dataset, [](const std::string&, float, int, bool) { dataset_card(1); }},
      {{"BOTTOM_FRICTION_COEF_CONSTANT", "BOTTOM_FRICTION_CONSTANT",
        "FRICTION_COEFFICIENT_CONSTANT", "BOTTOM_FRICTION_COEF_VALUE", "BOTTOM_FRICTION_VALUE",
        "FRICTION_COEFFICIENT_VALUE"},
       FKind::Real, [](const std::string&, float r, int, bool) { constant_card(1, r); }},
      {{"LINEAR_BOTTOM_FRICTION_COEF_CONSTANT", "LINEAR_FRICTION_COEF_CONSTANT"}, FKind::Real,
       [](const std::string&, float r, int, bool) { constant_card(4, r); }},
      {{"ROUGHNESS_HEIGHT_DATASET", "ROUGHNESS_DATASET"}, FKind::Dataset,
       [](const std::string&, float, int, bool) { dataset_card(3); }},
      {{"ROUGHNESS_HEIGHT_CONSTANT", "ROUGHNESS_CONSTANT", "ROUGHNESS_HEIGHT_VALUE",
        "ROUGHNESS_VALUE"},
       FKind::Units, [](const std::string&, float r, int, bool) { constant_card(3, r); }},
      {{"BED_FRICTION_COEF"}, FKind::Int,
       [](const std::string&, float, int i, bool) { fric.FRIC_METHOD = i; }},
      {{"BOTTOM_FRICTION_INPUT"}, FKind::Word,
       [](const std::string& w, float, int, bool) {
         // The method is the position plus one: MANNING_COEF is found at k = 1 and gives method 2.
         // A word that matches none leaves the method unchanged.
         for (int k = 0; k < 3; ++k)
           if (w == FRIC_INPUT_NAMES[k]) fric.FRIC_METHOD = k + 1;
       }},
      {{"FLOW_BBL_STREAMING"}, FKind::OnOff,
       [](const std::string&, float, int, bool b) { fric.FLOW_BBL_STREAMING = b; }},
      {{"WAVE_BOTTOM_FRICTION_COEFFICIENT", "WAVE_BOTTOM_FRICTION_COEF"}, FKind::Real,
       [](const std::string&, float r, int, bool) { fric.WAVE_BOTTOM_FRICTION_COEFFICIENT = r; }},
      {{"WAVE-CURRENT_MEAN_STRESS", "WAVE_CURRENT_MEAN_STRESS"}, FKind::Word,
       [](const std::string& w, float, int, bool) {
         // Stops before the eighth name, so DYNAMIC cannot be chosen by this card. HT91, at k = 3,
         // becomes model 4, the index of its set in WAVECURRENT_COEF_TABLE.
         for (int k = 0; k < 7; ++k)
           if (w == WAVECURRENT_NAMES[k]) {
             fric.WAVECURRENT_MODEL = k + 1;
             return;
           }
       }},
      {{"BED_SLOPE_FRICTION_FACTOR", "BEDSLOPE_FRICTION_FACTOR"}, FKind::OnOff,
       [](const std::string&, float, int, bool b) { fric.BED_SLOPE_FRICTION_ON = b; }},
  };
  return table;
}

}  // namespace

// Lists every accepted spelling, aliases included, in table order. Since it walks the same table
// as FRIC_CARDS, a new row shows up here without further work.
std::vector<std::string> fric_card_names() {
  std::vector<std::string> v;
  for (const auto& row : fric_card_table())
    for (const char* n : row.names) v.emplace_back(n);
  return v;
}

// Finds the row whose names include the card, parses the value by the row's kind, hands it to the
// row's handler and checks its range. `found` tells the caller whether the card belongs to
// friction, not whether its value was usable.
void FRIC_CARDS(std::string_view card, bool& found) {
  found = true;
  // Trailing blanks are dropped because the comparison below needs an exact match.
  const std::string_view name = rtrim(card);
  for (const auto& row : fric_card_table())
    for (const char* nm : row.names) {
      if (name != nm) continue;
      std::string word;
      float r = 0.0f;
      int iv = 0;
      bool b = false;
      const std::string& line = card_line();
      TokenReader tr(line);
      std::string cname;
      // Consumes the card name, so the next read from the line yields the value.
      tr.next(cname);
      int st = 0;
      switch (row.kind) {
        case FKind::OnOff: {
          int status = 0;
          CARD_ONOFF(b, status);
          // Leaves with `found` still true: the card is recognised, but its setting keeps the
          // former value.
          if (status != 0) return;
          break;
        }
        case FKind::Real: st = tr.next(r); break;
        case FKind::Int: st = tr.next(iv); break;
        case FKind::Word: st = tr.next(word); break;
        case FKind::Units: {
          int status = 0;
          // Fetches the value itself instead of using the token reader, with metres as both unit
          // arguments.
          CARD_VALUE_UNITS("m", "m", r, status);
          break;
        }
        case FKind::Dataset: break;
      }
      // A status of -1 means the line ended before a value; a positive one, tested next, means the
      // token could not be converted.
      if (st == -1) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
      // For kinds that do not read a real, `r` is still 0 and passes the finite test.
      if (st > 0 || !std::isfinite(r)) CARD_VALUE_FATAL(line, "  Card value is not a number", card_where());
      row.apply(word, r, iv, b);
      // Looks up the range by the row's first name, so aliases share it: MANNINGS_N_VALUE is
      // checked as MANNINGS_N_CONSTANT, 0 to 1. The handler has already stored the value by now.
      // Rows without an entry in kFricRanges are not checked.
      if (const VALUE_RANGE* rg = card_range_of(kFricRanges, row.names[0]))
        CARD_RANGE_CHECK(row.kind == FKind::Int ? double(iv) : double(r), *rg);
      return;
    }
  found = false;
}

namespace {
// Coefficient sets of the wave-current models by model number (models 1
// and 2 have none): ln fw and ln CD tables, J, and the b, p, q quadruples of
// the mean-stress fit.
const std::array<WAVECURRENT_COEF_SET, 8> WAVECURRENT_COEF_TABLE = [] {
  // Indexed directly by model number, so slot 0 is unused and t[4] belongs to HT91, which is
  // WAVECURRENT_NAMES[3]. Members not assigned below keep their defaults: model 3 gets no F, and
  // only model 4 gets C.
  std::array<WAVECURRENT_COEF_SET, 8> t{};
  t[3].J = 8.8f;
  t[3].b = {0.47f, 0.69f, -0.09f, -0.08f};
  t[3].p = {-0.53f, 0.47f, 0.07f, -0.02f};
  t[3].q = {2.34f, -2.41f, 0.45f, -0.61f};
  t[4].F = {-2.590267f, -3.604538f, -4.41455f, -5.083206f};
  t[4].C = {-4.397343f, -5.334981f, -6.044866f, -6.564166f};
  t[4].J = 2.7f;
  t[4].b = {0.27f, 0.51f, -0.10f, -0.24f};
  t[4].p = {-0.75f, 0.13f, 0.12f, 0.02f};
  t[4].q = {0.89f, 0.40f, 0.50f, -0.28f};
  t[5].F = {-2.826834f, -3.812178f, -4.585368f, -5.184988f};
  t[5].J = 3.0f;
  t[5].b = {0.29f, 0.55f, -0.10f, -0.14f};
  t[5].p = {-0.77f, 0.10f, 0.27f, 0.14f};
  t[5].q = {0.91f, 0.25f, 0.50f, 0.45f};
  t[6].F = {-2.657832f, -3.868006f, -4.422849f, -5.019172f};
  t[6].J = 2.7f;
  t[6].b = {0.22f, 0.73f, -0.05f, -0.35f};
  t[6].p = {-0.86f, 0.26f, 0.34f, -0.07f};
  t[6].q = {-0.89f, 2.33f, 2.60f, -2.50f};
  t[7].F = {-2.24715f, -3.454598f, -4.305066f, -4.976234f};
  t[7].J = 0.5f;
  t[7].b = {0.73f, 0.40f, -0.23f, -0.24f};
  t[7].p = {-0.68f, 0.13f, 0.24f, -0.07f};
  t[7].q = {1.04f, -0.56f, 0.34f, -0.27f};
  return t;
}();
}  // namespace

void FRIC_COEF_SET() {
  const int m = fric.WAVECURRENT_MODEL;
  // The bounds also protect the index, as the table ends at 7 while the model names run to 8. For
  // other models the stored coefficients stay as they were.
  if (m >= 3 && m <= 7) fric.WAVECURRENT_COEFS = WAVECURRENT_COEF_TABLE[m];
}

// Loads no values, despite its name: it composes the error after a failed read. It serves all
// dataset methods, taking the card name from FRIC_METHOD.
void FRIC_READ_ROUGHNESS(const std::string& file, const std::string& path) {
  // What is wrong: a group that does not open, or one whose first time step
  // does not hold one value for each cell of the grid.
  std::string why = DATASET_XMDF_GROUP_PROBLEM(rtrim(file), rtrim(path));
  if (why.empty())
    why = "Its first time step could not be read as one value for each of the grid's " +
          std::to_string(grid_sizes.NCELLS_FULL) + " cells (a dataset of another grid, or without values)";
  DIAG_ERROR("Could not read roughness dataset ", "       File: " + std::string(rtrim(file)),
             "       Path: " + std::string(rtrim(path)),
             "  Given by card: " + std::string(fric_dataset_card(fric.FRIC_METHOD)), "  " + why,
             "  Check input files and restart");
}

void FRIC_INIT() {
  FRICTION_STATE& f = fric;
  // NCELLS_D counts ghost cells too, NCELLS only the active ones. Clamping at 0 comes before the
  // cast, since a negative count would turn into a huge unsigned size.
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  const int n = grid_sizes.NCELLS;
  // Linear friction acts through one constant.
  if (f.FRIC_METHOD == FRIC_LINEAR && !f.FRIC_CONSTANT_ON)
    DIAG_ERROR("Linear bottom friction must be spatially constant");
  // Starts above zero, unlike the arrays below, and keeps this value unless the method is
  // roughness height.
  f.z0.assign(nd, 1.0e-5f);
  for (Array1<float>* a : {&f.coefman, &f.cfrict, &f.uelwc, &f.taub, &f.ustar}) a->assign(nd, 0.0f);
  if (flow_settings.SOLUTION_SCHEME == 0) f.spfric.assign(nd, 0.0f);

  const int m = f.FRIC_METHOD;
  if (!f.FRIC_CONSTANT_ON) {
    // The dataset is read straight into the array its method uses. Methods 0 and 4 have no target,
    // so nothing is read for them.
    Array1<float>* target = m == 1 ? &f.cfrict : m == 2 ? &f.coefman : m == 3 ? &f.z0 : nullptr;
    if (target) {
      // A group that cannot be opened stops inside the reader; one whose
      // values cannot be read stops here.
      int status = 0;
      DATASET_XMDF_SCAL_READ(f.FRIC_DATASET_FILE, f.FRIC_DATASET_PATH,
                             std::span<float>(target->data(), target->size()), status);
      if (status != 0) FRIC_READ_ROUGHNESS(f.FRIC_DATASET_FILE, f.FRIC_DATASET_PATH);
      // Only active cells are checked, because ghost cells are overwritten further down. The
      // finite test is needed to catch infinity, which would pass the comparison with 0.
      for (int i = 1; i <= n; ++i) {
        const float v = (*target)(i);
        if (std::isfinite(v) && v >= 0.0f) continue;
        DIAG_ERROR("Dataset value is not a " + std::string(friction_what(m)) + " of 0 or more: " + free_real(v),
                   "  File: " + std::string(rtrim(f.FRIC_DATASET_FILE)),
                   "  Path: " + std::string(rtrim(f.FRIC_DATASET_PATH)),
                   "  Cell: " + std::to_string(i <= static_cast<int>(grid.CELL_ACT2FULL.size()) ? grid.CELL_ACT2FULL(i) : i));
      }
      const Array1<int>& ids = grid.CELL_ACT2FULL;  // empty on a mesh
      // Has to run before roughness heights are divided by 30, as the limits of 0 to 100 m apply
      // to the height given in the file.
      for (int i = 1; i <= n; ++i)
        VALUE_RANGE_CHECK((*target)(i), fric_dataset_range(m), rtrim(f.FRIC_DATASET_FILE), rtrim(f.FRIC_DATASET_PATH),
                          i <= static_cast<int>(ids.size()) ? ids(i) : i, "cell");
      if (m == 3)
        for (int i = 1; i <= n; ++i) f.z0(i) = std::max(f.z0(i), 1.0e-5f) / 30.0f;
    }
  } else {
    // A constant roughness height is floored like the dataset values.
    const float c = f.FRIC_CONSTANT;
    // Fills ghost cells as well. No branch exists for method 4, whose constant stays in
    // FRIC_CONSTANT alone.
    if (m == 1) std::fill(f.cfrict.vec().begin(), f.cfrict.vec().end(), c);
    if (m == 2) std::fill(f.coefman.vec().begin(), f.coefman.vec().end(), c);
    // Converts roughness height to the hydraulically rough z0 = ks / 30: 0.03 m gives 0.001 m. The
    // floor keeps z0 above zero, so a height of 0 gives about 3.3e-7 m.
    if (m == 3) std::fill(f.z0.vec().begin(), f.z0.vec().end(), std::max(c, 1.0e-5f) / 30.0f);
  }
  f.bsfactor.assign(nd, 1.0f);

  // Ghost cells carry the friction of their first active neighbour.
  for (int i = n + 1; i <= static_cast<int>(nd); ++i)
    for (int k = 1; k <= grid.ncface(i); ++k) {
      const int j = grid.cell2cell(k, i);
      // Skips faces without a neighbour and neighbours that are ghosts themselves, whose friction
      // may not be filled yet. With n = 100, a ghost whose neighbours are 0, 102 and 57 copies
      // cell 57.
      if (j < 1 || j > n) continue;
      // All three are copied whatever the method; the unused ones just carry their starting
      // values. This must follow the conversion above so that ghosts receive z0, not a roughness
      // height.
      f.coefman(i) = f.coefman(j);
      f.cfrict(i) = f.cfrict(j);
      f.z0(i) = f.z0(j);
      break;
    }

  // Model 2 gets through this test too, but FRIC_COEF_SET ignores it.
  if (f.WAVECURRENT_MODEL > 1) FRIC_COEF_SET();
  // Everything below is bedform storage and grain sizes, needed for dynamic roughness only. Code
  // that touches these arrays under another method cannot count on their size.
  if (f.FRIC_METHOD != FRIC_DYNAMIC) return;
  for (Array1<float>* a : {&f.ksripple, &f.ksmegaripple, &f.ksdune, &f.ksgrain, &f.kstransport})
    a->assign(nd, 0.0f);
  for (auto& a : f.bedform_work) a.assign(nd, 0.0f);
  // With sediment transport on, the grain sizes are left untouched here; the lines below would
  // overwrite them with one uniform value.
  if (fric_sed.sedtrans) return;
  // The setting is divided by 1000, from millimetres to metres: 0.3 becomes 0.0003. Zero or a
  // negative value selects 0.2 mm.
  const float d50 = fric_sed.constant_grain_size > 0.0f ? fric_sed.constant_grain_size / 1000.0f
                                                        : 2.0e-4f;
  fric_sed.d50.assign(nd, d50);
  // Estimates d90 from the single size: a d50 of 0.2 mm gives 0.3 mm.
  fric_sed.d90.assign(nd, 1.5f * d50);
}

void FRIC_SUMMARY() {
  const FRICTION_STATE& f = fric;
  auto out = [](const std::string& s) { DIAG_MESSAGE(s); };
  std::string dir, base, ext;
  // Done for every method, though only the dataset branches of methods 1 to 3 print the result.
  FILE_SPLIT_PATH(f.FRIC_DATASET_FILE, dir, base, ext);
  const std::string shown = base + "." + ext;
  const std::string path(rtrim(f.FRIC_DATASET_PATH));
  out("  Bottom and Wall Friction");
  switch (f.FRIC_METHOD) {
    case 0:
      out("    Dynamic bottom friction:    ON");
      if (f.WAVE_RIPPLE_METHOD == 1) out("    Wave-ripple method:         VAN_RIJN");
      if (f.WAVE_RIPPLE_METHOD == 2) out("    Wave-ripple method:         SOULSBY_WHITEHOUSE");
      if (f.CURRENT_RIPPLE_METHOD == 1) out("    Current-ripple method:      SOULSBY");
      if (f.CURRENT_RIPPLE_METHOD == 2) out("    Current-ripple method:      SOULSBY_WHITEHOUSE");
      out("    Roughness scaling factors: ");
      out("      Ripple:                  " + fmt_F(f.RIPPLE_ROUGHNESS_SCALE_FACTOR, 8, 5));
      out("      Dune:                    " + fmt_F(f.DUNE_ROUGHNESS_SCALE_FACTOR, 8, 5));
      out("      Grain:                   " + fmt_F(f.GRAIN_ROUGHNESS_SCALE_FACTOR, 8, 5));
      out("      Transport:               " + fmt_F(f.TRANSPORT_ROUGHNESS_SCALE_FACTOR, 8, 5));
      break;
    case 1:
      if (f.FRIC_CONSTANT_ON) {
        out("    Constant Friction Coeff    " + fmt_F(f.FRIC_CONSTANT, 6, 3) + " ");
      } else {
        out("    Friction Coeff File:        " + shown);
        out("    Friction Coeff Path:        " + path);
      }
      break;
    case 2:
      if (f.FRIC_CONSTANT_ON) {
        out("    Constant Mannings N:       " + fmt_F(f.FRIC_CONSTANT, 6, 3) + " ");
      } else {
        out("    Mannings N File:            " + shown);
        out("    Mannings N Path:            " + path);
      }
      break;
    case 3:
      if (f.FRIC_CONSTANT_ON) {
        // FRIC_CONSTANT still holds the height in metres as given, not z0, so 0.02 m is shown as
        // 20 mm.
        out("    Constant Roughness Height: " + fmt_F(f.FRIC_CONSTANT * 1000.0f, 6, 3) + " mm");
      } else {
        out("    Roughness Height File:      " + shown);
        out("    Roughness Height Path:      " + path);
      }
      break;
    case 4:
      // No file variant is needed, since FRIC_INIT rejects linear friction without a constant.
      out("    Constant Linear Friction Coeff: " + fmt_F(f.FRIC_CONSTANT, 6, 3) + " ");
      break;
    // Reachable because BED_FRICTION_COEF stores its integer unchecked; such a method prints no
    // line of its own.
    default: break;
  }
  if (f.WALL_FRICTION_ON) {
    out("    Wall Friction:              ON");
    out("    Wall Friction Factor:       " + fmt_F(f.WALL_FRICTION_FACTOR, 6, 3));
  } else {
    out("    Wall Friction:              OFF");
  }
  out(std::string("    Bed-slope Friction Factor:  ") + (f.BED_SLOPE_FRICTION_ON ? "ON" : "OFF"));
  if (flow_waves_present()) {
    // Keeps the index m - 1 within the eight names even when the model number is out of range.
    const int m = std::clamp(f.WAVECURRENT_MODEL, 1, 8);
    out(std::string("    Wave-Current Mean Bottom Shear Stress Model: ") + WAVECURRENT_NAMES[m - 1]);
    // The coefficient is listed for model 1, QUAD, alone.
    if (f.WAVECURRENT_MODEL == 1)
      out("      Wave Bottom Friction Coefficient:        " +
          fmt_F(f.WAVE_BOTTOM_FRICTION_COEFFICIENT, 6, 3));
  }
  if (f.FLOW_BBL_STREAMING) out("    Bottom boundary layer streaming: ON");
}

}  // namespace vrx

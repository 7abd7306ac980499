// The sediment card reader's scalar settings: one table row per card (names
// and aliases, value form, the units of a number, and the effect with its
// checks). The class, layer and percentile cards and the two blocks are
// read by the rest of SED_CARDS.
#include "sediment/sed_cards.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "sediment/sed_data.h"
#include "solvers/solve.h"

namespace vrx {

namespace {

// Matches a card name from the control file against a table of sediment settings, reads its value
// in the form the row asks for and stores it in the shared sed_params. SED_SETTING_CARD drives
// this: it finds the row, has read_value fill a CardValue, runs the row's apply function, then
// checks number cards against kSedRanges. Some rows also write to the friction or solver settings.
// Several cards set the same method switch, so the order of cards in the control file matters: the
// later one wins. sed_name_code turns formula words into the codes the settings hold.
enum class Kind { None, Real, Int, Units, OnOff, Word, Special };

// Only the member that belongs to the row's Kind is filled by read_value; the others keep the
// defaults below. An apply function must therefore read the member that matches its row: r for
// Real and Units, i for Int, b and read for OnOff, w for Word.
struct CardValue {
  float r = 0.0f;
  int i = 0;
  bool b = false;
  // An OnOff row has to test this before it uses b. With an unknown word the rows leave their
  // setting as it stood, so b must not be taken as OFF.
  bool read = true;  // ON/OFF: false when the word was neither
  std::string w;
};

// One row of the table. The two unit strings are used by Units rows alone and are null for the
// other kinds.
struct SedCard {
  // A card matches on any of these names, compared in full and with case. The first one is also
  // the key into kSedRanges, so renaming it or moving an alias to the front without changing the
  // range table drops the range check for the whole row.
  std::vector<const char*> names;
  Kind kind;
  const char* default_units;  // Units: without a units word
  const char* stored_units;   // Units: unit of the setting
  // A plain function pointer, so the lambdas in the table cannot capture anything and reach the
  // settings through P() and other globals. It receives the name as the user wrote it, alias or
  // not, so that messages quote the card that is in the control file.
  void (*apply)(std::string_view card, const CardValue& v);
};

SED_PARAMS& P() { return sed_params; }

// Stops the run. Callers rely on the call not returning: positive() and the density, porosity and
// bed length rows go on to use the value with no else branch after it.
[[noreturn]] void out_of_range(std::string_view card, std::string_view rule) {
  DIAG_ERROR("Invalid value for card: " + std::string(card), rule, card_where());
}

// A length, time or coefficient of the adaptation that must be positive.
float positive(std::string_view card, float v) {
  // Written as a negated comparison so that a NaN is refused as well as zero and negative numbers;
  // v <= 0 would let a NaN through.
  if (!(v > 0.0f)) out_of_range(card, "  Value must be above 0");
  return v;
}

// The first n characters of a word against those of a keyword, both padded
// with blanks as fixed-width names are.
bool starts_like(std::string_view word, std::string_view key, std::size_t n) {
  // The cut to n and the padding make short words compare unequal to longer keys. With n = 3,
  // CONSTANT is cut to CON and matches CON, while CO becomes "CO " and does not.
  std::string a(word.substr(0, std::min(n, word.size()))), b(key.substr(0, std::min(n, key.size())));
  a.resize(n, ' ');
  b.resize(n, ' ');
  return a == b;
}

// 1-based code of the first table entry whose first n characters match (n =
// 0: the whole word); 0 without a match.
int table_code(std::string_view word, std::span<const char* const> table, std::size_t n) {
  for (std::size_t k = 0; k < table.size(); ++k) {
    // The first match wins, so with n above 0 two entries that share their first n characters
    // would both give the code of the earlier one. The code is the position plus one, which ties
    // the order of each table to the method numbers stored in the settings.
    if (n == 0 ? word == table[k] : starts_like(word, table[k], n)) return static_cast<int>(k) + 1;
  }
  return 0;
}

// Values of the cohesive and consolidation cards after card name and flag;
// a missing or unreadable value stops naming the card.
std::vector<float> card_reals(std::size_t n, std::size_t skip) {
  // Reads the line of the current card afresh, so it must be called while that card is being
  // handled, from within its apply function.
  const std::string& line = card_line();
  TokenReader r(line);
  std::string s;
  // Steps over the card name and the switch, which read_value has already read with its own
  // reader. Both callers' switch has been checked by then.
  for (std::size_t k = 0; k < skip; ++k) r.next(s);
  std::vector<float> v(n);
  for (float& x : v) {
    // The reader gives 0 for a good value, -1 at the end of the line and a positive status for a
    // token that is no number. The first two cases of failure stop the run, so v is complete when
    // it is returned.
    int st = r.next(x);
    if (st == -1) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
    if (st > 0) CARD_VALUE_FATAL(line, "  Card value is not a number", card_where());
  }
  // Counts the skipped tokens too: the full cohesive card passes 2 + 19 = 21, its name, its switch
  // and its parameters.
  CARD_NO_MORE_VALUES(skip + n, "the switch and its " + std::to_string(n) + " parameters");
  return v;
}

// The switch of the cohesive and consolidation cards: 0 off, 1 on (its
// parameters follow); another code would be taken as off without a word.
void switch_01(std::string_view card, int v) {
  if (v != 0 && v != 1)
    CARD_VALUE_FATAL(card_line(),
                     "  " + std::string(card) + " is " + std::to_string(v) +
                         ": it takes 0 (off) or 1 (on, its parameters following)",
                     card_where());
}

// The cohesive and consolidation cards are read and their values kept with
// the sediment settings, but the transport treats every size class as
// non-cohesive and the bed layers do not consolidate: say so at the card, so a
// run that asked for either is not taken for one that had it.
void not_modelled_warning(std::string_view what, std::string_view taken) {
  // The text starts with what is not modelled, then shows the card as written with trailing blanks
  // removed, and ends with what the run does instead. It is a warning only, so the run goes on.
  DIAG_WARNING(std::string(what) + "; the values of this card are stored only",
               "  " + std::string(rtrim(card_line())), card_where(), "  " + std::string(taken));
}

// File and cell-string path of a source or flux card.
void cellstring_card(std::string& file, std::vector<std::string>& paths, int& count) {
  // Called once for each source or flux card. The paths add up from card to card, whereas the file
  // name is replaced by that of the latest card.
  const std::string& line = card_line();
  TokenReader r(line);
  std::string name, f, p;
  r.next(name);
  // Both words are needed. The check comes before anything is stored, so a card that lacks one
  // leaves no half entry in the list.
  if (r.next(f) != 0 || r.next(p) != 0)
    CARD_VALUE_FATAL(line, "  Missing file or cell-string path", card_where());
  file = card_file_path(f);  // a relative name lies in the control file's folder
  paths.push_back(p);
  // The count is taken from the list itself and not incremented, which keeps the two in step.
  count = static_cast<int>(paths.size());
}

// The table is built on the first call and shared by later ones. To add a card, add a row here
// and, if it takes a number, a range under its first name in kSedRanges. A name must not appear in
// two rows, since the search stops at the first hit.
const std::vector<SedCard>& sed_card_table() {
  static const std::vector<SedCard> table = {
      {{"CALC_SEDIMENT_TRANSPORT"}, Kind::OnOff, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         if (!v.read) return;
         // The switch is held in two places, the sediment settings and the friction settings, and
         // both must change together or the two parts would disagree on whether sediment moves.
         P().sedtrans = v.b;
         fric_sed.sedtrans = v.b;
       }},
      {{"SED_TRAN_FORMULATION", "SED_TRANS_FORMULATION"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         // The 3 lets a word be shortened to no fewer than three letters, so EXN is taken as
         // EXNER. The result is the position in the table counted from 1, or 0 for an unknown
         // word.
         int m = sed_name_code(v.w, SED_MODEL_TABLE, 3);
         // A word not in the table would keep the formulation as it stood.
         if (m == 0)
           CARD_VALUE_FATAL(card_line(),
                            "  SED_TRAN_FORMULATION \"" + v.w +
                                "\" is not one of the words allowed: NET, A-D, EXNER, WATANABE, LUND_TOVA",
                            card_where());
         // The fourth and fifth words name a capacity formula instead of a model. They set the
         // formula here and are then folded into model 3 below. A formula card read later replaces
         // this choice.
         if (m == 4) P().TRANSPORT_FORMULA = SED_WATANABE;
         // The Lund-CIRP keyword selects the Van Rijn capacity.
         if (m == 5) P().TRANSPORT_FORMULA = SED_VANRIJN;
         // Codes 1 to 3 stand as they are, and 4 and 5 become 3, the EXNER model. WATANABE thus
         // gives model 3 with the Watanabe formula.
         P().SED_TRAN_FORMULATION = std::min(m, 3);
         if (P().SED_TRAN_FORMULATION == 2)
           DIAG_ERROR("A-D model is currently not supported in the inline model");
       }},
      {{"SED_TRAN_CALC_INTERVAL", "MORPH_UPDATE_INTERVAL"}, Kind::None, nullptr, nullptr,
       [](std::string_view, const CardValue&) {}},
      {{"HARDBOTTOM_DATASET"}, Kind::Special, nullptr, nullptr,
       [](std::string_view, const CardValue&) {
         CARD_DATASET(grid_settings.grid_file, run_files.flow_path, P().HARDBOTTOM_DATASET_FILE,
                      P().HARDBOTTOM_DATASET_PATH);
         // A dataset path that begins with NONE turns the hard bottom off; another path turns it
         // on. Only the first four characters count, so NONE followed by more text is also off.
         P().USE_HARDBOTTOM = P().HARDBOTTOM_DATASET_PATH.substr(0, 4) != "NONE";
       }},
      {{"BED_LOAD_SCALE_FACTOR"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { P().BED_LOAD_SCALE_FACTOR = v.r; }},
      {{"SUSP_LOAD_SCALE_FACTOR"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { P().SUSP_LOAD_SCALE_FACTOR = v.r; }},
      {{"A_COEFFICIENT_WATANABE"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { P().A_COEFFICIENT_WATANABE = v.r; }},
      {{"MORPH_ACCEL_FACTOR"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         float f = v.r;
         // The tolerances let rounded input through: up to 0.000001 passes as zero and from
         // 0.999999 on as one. A factor of 0.5 falls in the gap between and is refused, as is a
         // negative one.
         if (f < 0.0f || (f > 1.0e-6f && f < 0.999999f))
           DIAG_ERROR("Invalid value for morphologic acceleration factor",
                      "  Must be larger than 1.0 or equal to 0.0", "  " + std::string(rtrim(card_line())),
                      card_where());
         // A warning only: 50 is reported and still stored. The hard upper limit is the 10000 in
         // kSedRanges.
         if (f > 30.0f)
           DIAG_WARNING("Morphologic acceleration factor set above", "   the recommended upper limit of 30");
         P().MORPH_ACCEL_FACTOR = std::max(f, 0.0f);
       }},
      {{"NET_TRANSPORT_CAPACITY", "TRANSPORT_FORMULA"}, Kind::Word, nullptr, nullptr,
       [](std::string_view card, const CardValue& v) {
         // Here two letters are enough, so SO gives SOULSBY, while a single letter is refused. WA
         // and WU differ in their second letter, which is why one would not do.
         int k = sed_name_code(v.w, SED_FORMULA_TABLE, 2);
         if (k == 0)
           out_of_range(card, "  \"" + v.w + "\" is no formula's name: LUND-TOVA (LUND-CIRP), VAN_RIJN, WATANABE, "
                              "SOULSBY or WU, or the first two letters of one");
         // Writes the same setting as the WATANABE and LUND_TOVA words of the formulation card, so
         // the later of the two cards decides the formula.
         P().TRANSPORT_FORMULA = k;
       }},
      {{"CONCENTRATION_CAPACITY_MAX", "CONCENTRATION_CAPACITY_MAX_TOTAL", "CAPACITY_MAX_TOTAL"},
       Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { P().CONCENTRATION_CAPACITY_MAX = v.r; }},
      {{"BED_CHANGE_MAX", "BED_CHANGE_MAXIMUM", "MAXIMUM_BED_CHANGE", "MAX_BED_CHANGE"}, Kind::Real,
       nullptr, nullptr, [](std::string_view, const CardValue& v) { P().BED_CHANGE_MAX = std::max(v.r, 0.0f); }},
      {{"SEDIMENT_DENSITY"}, Kind::Units, "kg/m^3", "kg/m^3",
       [](std::string_view card, const CardValue& v) {
         // At or below the water density the grains would not settle: the
         // submerged weight and D* have no meaning.
         if (!(v.r > flow_settings.WATER_DENSITY))
           out_of_range(card, "  Value must be above the water density " +
                                  free_real(flow_settings.WATER_DENSITY) + " kg/m^3");
         // The comparison uses the water density as it stands when this card is read.
         P().SEDIMENT_DENSITY = v.r;
       }},
      {{"SEDIMENT_POROSITY"}, Kind::Real, nullptr, nullptr,
       [](std::string_view card, const CardValue& v) {
         float p = v.r;
         // Porosity 1 would leave no solid material in the bed, so the upper end is excluded. The
         // negated form also refuses a NaN.
         if (!(p >= 0.0f && p < 1.0f)) out_of_range(card, "  Value must be at least 0 and below 1");
         // Values from 0.3 to 0.46 pass quietly. Outside that band the user is warned, but the
         // value is stored unchanged: 0.25 gives a warning and a porosity of 0.25.
         if (p < 0.3f) {
           DIAG_WARNING("Extremely low sediment porosity specified", "  Porosity: " + free_real(p),
                        "  Consider using a larger value",
                        "  Note: The sediment porosity is not a calibration parameter");
         } else if (p > 0.46f) {
           DIAG_WARNING("Extremely high sediment porosity specified", "  Porosity: " + free_real(p),
                        "  Note: The sediment porosity is not a calibration parameter");
         }
         P().SEDIMENT_POROSITY = p;
       }},
      {{"SEDIMENT_COREY_SHAPE_FACTOR"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         float c = v.r;
         if (c < 0.3f) {
           DIAG_WARNING("Relatively small Corey shape factor specified", "  Corey Shape Factor: " + free_real(c));
         } else if (c > 1.0f) {
           DIAG_WARNING("Corey shape factor cannot be greater than 1.0", "  Setting to 1.0");
         }
         // Stores a value between 0.1 and 1.0 whatever was given. A factor of 0.05 draws the
         // warning for small values and is stored as 0.1; 1.2 is stored as 1.0.
         P().SEDIMENT_COREY_SHAPE_FACTOR = std::min(std::max(c, 0.1f), 1.0f);
       }},
      {{"TOTAL_LOAD_CORR_FACTOR_CONSTANT", "TOTAL_LOAD_CORRECTION_FACTOR_CONSTANT"}, Kind::Real, nullptr,
       nullptr,
       [](std::string_view, const CardValue& v) {
         float b = v.r;
         if (b > 1.0f) {
           DIAG_WARNING("Total-load correction factor set larger than 1.0", "  Limiting to 1.0");
           b = 1.0f;
         } else if (b < 0.01f) {
           DIAG_WARNING("Total-load correction factor set to unrealistically ",
                        "  small value lower than 0.01", "  Limiting to 0.01");
           b = 0.01f;
         }
         P().TOTAL_LOAD_CORR_FACTOR_CONSTANT = b;
         // Method 0 selects the constant factor. The CONCENTRATION_PROFILE card sets method 1 or 2
         // in the same field, so whichever of the two cards is read last decides between a
         // constant and a computed factor.
         P().TOTAL_LOAD_CORR_METHOD = 0;
       }},
      {{"CONCENTRATION_PROFILE"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         int k = table_code(v.w, SED_PROFILE_TABLE, 3);
         // A word that matches no entry falls back to the first profile without a message.
         P().CONCENTRATION_PROFILE = k == 0 ? 1 : k;
         // The parity of the profile code picks the method: codes 1 and 3 give method 1, code 2
         // gives method 2. Adding or reordering entries in SED_PROFILE_TABLE changes this pairing.
         P().TOTAL_LOAD_CORR_METHOD = (P().CONCENTRATION_PROFILE % 2 == 1) ? 1 : 2;
       }},
      {{"USE_AVALANCHING"}, Kind::OnOff, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         if (v.read) P().USE_AVALANCHING = v.b;
       }},
      {{"REPOSE_ANGLE", "AVALANCHE_CRITICAL_BEDSLOPE"}, Kind::Units, "deg", "deg",
       [](std::string_view, const CardValue& v) {
         float a = v.r;
         // The angle is stored in each case, also when it turns avalanching off.
         P().REPOSE_ANGLE = a;
         // A slope cannot exceed a critical angle of 90 degrees, so avalanching is switched off.
         // The small addition catches an angle that rounding has left just under 90.
         if (a + 1.0e-5f >= 90.0f) {
           P().USE_AVALANCHING = false;
         } else if (a <= 5.0f) {
           // With 5 degrees or less the avalanching switch stays as it was; only the warning is
           // given.
           DIAG_WARNING("Small input avalanching bed-slope angle:", "Repose angle: " + free_real(a));
         } else {
           // An ordinary angle switches avalanching on by itself. It therefore overrides a
           // USE_AVALANCHING OFF that came earlier, while one that comes later still takes effect.
           P().USE_AVALANCHING = true;
         }
       }},
      {{"AVALANCHE_MAXIMUM_ITERATIONS", "AVALANCHE_MAX_ITERATIONS", "AVALANCHING_MAX_ITERATIONS"}, Kind::Int,
       nullptr, nullptr, [](std::string_view, const CardValue& v) { P().AVALANCHE_MAX_ITERATIONS = v.i; }},
      {{"AVALANCHE_RELAX", "AVALANCHE_RELAX_COEF", "AVALANCHE_RELAX_COEFFICIENT",
        "AVALANCHE_RELAXATION_COEFFICIENT"},
       Kind::Real, nullptr, nullptr, [](std::string_view, const CardValue& v) { P().AVALANCHE_RELAX = v.r; }},
      {{"SLOPE_COEFFICIENT", "BEDSLOPE_COEFFICIENT", "BEDSLOPE_DIFFUSION_COEF", "BEDSLOPE_DIFFUSION_COEFFICIENT"},
       Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         P().BEDSLOPE_DIFFUSION_COEFFICIENT = v.r;
         // A coefficient this small turns the diffusion term off. A larger one does not turn it on
         // but leaves the switch as it stands.
         if (v.r < 1.0e-4f) P().BEDSLOPE_DIFFUSION = false;
       }},
      {{"BEDSLOPE_TRANSPORT_FORMULATION", "BEDSLOPE_CAPACITY_FORMULATION"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         // DEY is told by three letters, the others by two. A word that fits none of them leaves
         // the formulation as it stood.
         if (starts_like(v.w, "DEY", 3)) {
           P().BEDSLOPE_TRANSPORT_FORMULATION = 1;
         } else if (starts_like(v.w, "BA", 2)) {
           P().BEDSLOPE_TRANSPORT_FORMULATION = 2;
         } else if (starts_like(v.w, "WU", 2)) {
           P().BEDSLOPE_TRANSPORT_FORMULATION = 3;
         }
       }},
      {{"BEDSLOPE_BEDLOAD_COEFFICIENT"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { P().BEDSLOPE_BEDLOAD_COEFFICIENT = std::clamp(v.r, 0.0f, 4.0f); }},
      {{"BEDSLOPE_SUSPENDED_COEFFICIENT"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         P().BEDSLOPE_SUSPENDED_COEFFICIENT = std::clamp(v.r, 0.0f, 0.06f);
       }},
      {{"SCHMIDT_NUMBER"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         // This card and the constant mixing card exclude each other through
         // SEDIMENT_CONSTANT_MIX. Each stores its own number and points the switch at itself, so
         // the later card is the one in force.
         P().SCHMIDT_NUMBER = v.r;
         P().SEDIMENT_CONSTANT_MIX = false;
       }},
      {{"SEDIMENT_CONSTANT_MIX_COEFF", "SEDIMENT_CONSTANT_MIX_COEFFICIENT"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         P().SEDIMENT_CONSTANT_MIX_COEFFICIENT = v.r;
         P().SEDIMENT_CONSTANT_MIX = true;
       }},
      {{"BEDLOAD_DISPERSION_PARAMETER"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { P().BEDLOAD_DISPERSION_PARAMETER = v.r; }},
      {{"SEDIMENT_INFLOW_BC"}, Kind::Word, nullptr, nullptr,
       [](std::string_view card, const CardValue& v) {
         // The words are compared in full, with no short forms. Clear water is rule 1, the same as
         // CAPACITY, with a loading factor of 0; a SEDIMENT_INFLOW_LOADING_FACTOR card read later
         // replaces that 0.
         if (v.w == "CLEAR_WATER") {
           P().SEDIMENT_INFLOW_BC = 1;
           P().SEDIMENT_INFLOW_LOADING_FACTOR = 0.0f;
         } else if (v.w == "INFLOW_RATE") {
           P().SEDIMENT_INFLOW_BC = 2;
         } else if (v.w == "CAPACITY") {
           P().SEDIMENT_INFLOW_BC = 1;
         } else {
           // A misspelt rule would run silently with the default inflow.
           out_of_range(card, "  Value must be CAPACITY, CLEAR_WATER or INFLOW_RATE");
         }
       }},
      {{"SEDIMENT_INFLOW_TRANSPORT_RATE"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { P().SEDIMENT_INFLOW_TRANSPORT_RATE = v.r; }},
      {{"SEDIMENT_INFLOW_LOADING_FACTOR"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { P().SEDIMENT_INFLOW_LOADING_FACTOR = v.r; }},
      {{"WAVE_INDUCED_SED_TRANS", "WAVE-INDUCED_SED_TRANS"}, Kind::OnOff, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         if (v.read) P().WAVE_INDUCED_SED_TRANS = v.b;
       }},
      {{"ONSHORE_SED_TRANS_SCALE_FACTOR"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { P().ONSHORE_SED_TRANS_SCALE_FACTOR = v.r; }},
      {{"OFFSHORE_SED_TRANS_SCALE_FACTOR"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { P().OFFSHORE_SED_TRANS_SCALE_FACTOR = v.r; }},
      {{"ROLLER_SED_TRANS_SCALE_FACTOR"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { P().ROLLER_SED_TRANS_SCALE_FACTOR = v.r; }},
      {{"UNDERTOW_SED_TRANS_SCALE_FACTOR"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { P().UNDERTOW_SED_TRANS_SCALE_FACTOR = v.r; }},
      {{"WAVE_ASYM_SED_TRANS_SCALE_FACTOR"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { P().WAVE_ASYM_SED_TRANS_SCALE_FACTOR = v.r; }},
      {{"CALC_MORPH_DURING_RAMP", "MORPH_DURING_RAMP_CALC"}, Kind::OnOff, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         if (!v.read) return;
         // ON lets the bed change from the start, ramp included. An unreadable word has already
         // returned above, so the two flags are set together or not at all.
         P().MORPH_ACTIVE = v.b;
         // OFF: the bed changes from the end of the ramp, whose length the
         // set-up knows once every card is read.
         P().MORPH_START_AFTER_RAMP = !v.b;
       }},
      {{"MORPH_START_TIME", "BED_CHANGE_START_TIME"}, Kind::Units, "days", "hours",
       [](std::string_view, const CardValue& v) {
         // The value arrives in hours: a plain 2 is read as days and becomes 48. A negative time
         // is raised to 0, the start of the run.
         P().MORPH_START_TIME = std::max(v.r, 0.0f);
         // A start time given outright replaces the wait for the end of the ramp that
         // CALC_MORPH_DURING_RAMP OFF asks for, provided this card comes after it.
         P().MORPH_START_AFTER_RAMP = false;
       }},
      {{"CALC_BED_COMPOSITION", "BED_COMPOSITION_CALC"}, Kind::OnOff, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         if (v.read) P().CALC_BED_COMPOSITION = v.b;
       }},
      {{"BED_COMPOSITION_START_TIME", "BED_COMP_START_TIME"}, Kind::Units, "days", "hours",
       [](std::string_view, const CardValue& v) { P().BED_COMPOSITION_START_TIME = std::max(v.r, 0.0f); }},
      {{"GLOBAL_SEDIMENT_BUDGET", "GLOBAL_SEDIMENT_BALANCE"}, Kind::OnOff, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         if (v.read) P().GLOBAL_SEDIMENT_BALANCE = v.b;
       }},
      {{"HIDING_EXPOSURE_FORMULA", "HIDING_EXPOSURE_FORMULATION"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         // Two letters decide. Unlike the bed-slope formulation card, an unknown word here does
         // not keep the earlier choice but warns and sets the formula to none.
         if (starts_like(v.w, "EG", 2)) {
           P().HIDING_EXPOSURE_FORMULA = HIDEXP_EGIAZAROFF;
         } else if (starts_like(v.w, "PA", 2)) {
           P().HIDING_EXPOSURE_FORMULA = HIDEXP_PARKER;
         } else if (starts_like(v.w, "WU", 2)) {
           P().HIDING_EXPOSURE_FORMULA = HIDEXP_WU;
         } else {
           DIAG_WARNING("Invalid Sediment Hiding and Exposure Formula: ", v.w);
           P().HIDING_EXPOSURE_FORMULA = HIDEXP_NONE;
         }
       }},
      {{"HIDING_EXPOSURE_COEFFICIENT", "HIDING_EXPOSURE_COEFF", "HIDING_EXPOSURE_COEF"}, Kind::Real, nullptr,
       nullptr,
       [](std::string_view, const CardValue& v) {
         // Limits the coefficient to 0 through 10 without a message, so 12 is stored as 10.
         P().HIDING_EXPOSURE_COEFFICIENT = std::max(std::min(v.r, 10.0f), 0.0f);
       }},
      {{"HIDING_EXPOSURE_MINIMUM", "HIDING_EXPOSURE_CORRECTION_MINIMUM", "HID_EXP_COR_MIN"}, Kind::Real, nullptr,
       nullptr, [](std::string_view, const CardValue& v) { P().HIDING_EXPOSURE_MINIMUM = v.r; }},
      {{"HIDING_EXPOSURE_MAXIMUM", "HIDING_EXPOSURE_CORRECTION_MAXIMUM", "HID_EXP_COR_MAX"}, Kind::Units, "", "",
       [](std::string_view, const CardValue& v) { P().HIDING_EXPOSURE_MAXIMUM = v.r; }},
      {{"MIXING_LAYER_FORMULATION", "ACTIVE_LAYER_FORMULATION"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { P().MIXING_LAYER_FORMULATION = starts_like(v.w, "CON", 3); }},
      {{"MIXING_LAYER_CONSTANT_THICKNESS", "MIXING_LAYER_THICKNESS", "MIXING_LAYER_THICKNESS_CONSTANT",
        "ACTIVE_LAYER_CONSTANT_THICKNESS", "ACTIVE_LAYER_THICKNESS_CONSTANT"},
       Kind::Units, "m", "m",
       [](std::string_view, const CardValue& v) {
         P().dbmix = v.r;
         // Giving a thickness selects the constant mixing layer as well, so no separate
         // formulation card is needed. A formulation card that follows with another word turns it
         // off again.
         P().MIXING_LAYER_FORMULATION = true;
       }},
      {{"BED_LAYERS_MIN_THICKNESS", "BED_LAYER_MIN_THICKNESS", "INACTIVE_LAYER_MIN_THICKNESS"}, Kind::Units, "m",
       "m", [](std::string_view, const CardValue& v) { P().BED_LAYERS_MIN_THICKNESS = v.r; }},
      {{"ACTIVE_LAYER_MIN_THICKNESS"}, Kind::Units, "m", "m",
       [](std::string_view, const CardValue& v) { P().ACTIVE_LAYER_MIN_THICKNESS = v.r; }},
      {{"BED_LAYERS_MAX_THICKNESS", "BED_LAYER_MAX_THICKNESS"}, Kind::Units, "m", "m",
       [](std::string_view, const CardValue& v) { P().dbmax = v.r; }},
      {{"ADAPTATION_METHOD_TOTAL"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         // The word must match a table entry in full, since n is 0. The position in the table is
         // the method number itself; an unknown word keeps the method as it was.
         if (int k = table_code(v.w, SED_ADAPT_TOTAL_TABLE, 0); k > 0) P().ADAPTATION_METHOD_TOTAL = k;
       }},
      {{"ADAPTATION_LENGTH_TOTAL"}, Kind::Units, "m", "m",
       [](std::string_view card, const CardValue& v) {
         float L = v.r;
         // Numbers near -1 are codes, not lengths, and the margin of 0.1 absorbs rounding. An
         // input of -1 gives method 5, -2 gives method 6, and -1.5 fits neither and is refused
         // below.
         if (std::fabs(L + 1.0f) < 0.1f) {
           P().ADAPTATION_METHOD_TOTAL = 5;  // the larger of the bed and suspended lengths
         } else if (L < -1.9f) {
           P().ADAPTATION_METHOD_TOTAL = 6;  // their weighted mean
         } else {
           // Zero, or a negative value that selects no method, has no length.
           if (!(L > 0.0f)) out_of_range(card, "  Value must be above 0, -1 or -2 and below");
           // A true length selects the constant length method and is raised to at least 0.1 m, so
           // 0.05 is stored as 0.1.
           P().ADAPTATION_METHOD_TOTAL = 1;
           L = std::max(L, 0.1f);
         }
         // For methods 5 and 6 the negative code itself lands here. The field is a length in
         // metres only while the method is 1.
         P().ADAPTATION_LENGTH_TOTAL = L;
       }},
      {{"ADAPTATION_TIME_TOTAL"}, Kind::Units, "s", "s",
       [](std::string_view card, const CardValue& v) {
         P().ADAPTATION_TIME_TOTAL = positive(card, v.r);
         // Selects the time-based method. The erosion and deposition length cards further down
         // store their numbers without touching the method.
         P().ADAPTATION_METHOD_TOTAL = 2;
       }},
      {{"ADAPTATION_EROS_LENGTH_TOTAL", "ADAPTATION_LENGTH_TOTAL_EROSION"}, Kind::Units, "m", "m",
       [](std::string_view card, const CardValue& v) { P().ADAPTATION_EROS_LENGTH_TOTAL = positive(card, v.r); }},
      {{"ADAPTATION_DEPO_LENGTH_TOTAL", "ADAPTATION_DEPOS_LENGTH_TOTAL", "ADAPTATION_DEPOSITION_LENGTH_TOTAL",
        "ADAPTATION_LENGTH_TOTAL_DEPOSITION"},
       Kind::Units, "m", "m",
       [](std::string_view card, const CardValue& v) { P().ADAPTATION_DEPO_LENGTH_TOTAL = positive(card, v.r); }},
      {{"ADAPTATION_LENGTH_DATASET"}, Kind::Special, nullptr, nullptr,
       [](std::string_view, const CardValue&) {
         const std::string& line = card_line();
         TokenReader r(line);
         std::string name, f, p;
         r.next(name);
         // Both words are required before either is stored. The card only records where the
         // dataset is; the method stays as ADAPTATION_METHOD_TOTAL has it.
         if (r.next(f) != 0 || r.next(p) != 0)
           CARD_VALUE_FATAL(line, "  Missing file or dataset path", card_where());
         P().ADAPTATION_LENGTH_DATASET_FILE = f;
         P().ADAPTATION_LENGTH_DATASET_PATH = p;
       }},
      {{"ADAPTATION_METHOD_SUSPENDED"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         if (int k = table_code(v.w, SED_ADAPT_SUSP_TABLE, 0); k > 0) P().ADAPTATION_METHOD_SUSPENDED = k;
       }},
      {{"ADAPTATION_COEFF_SUSPENDED", "ADAPTATION_COEFF_METHOD_SUSP"}, Kind::Int, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         // The code on this card is not the method number: 2 becomes method 5 and 1 becomes method
         // 6. Other codes change nothing.
         if (v.i == 2) P().ADAPTATION_METHOD_SUSPENDED = 5;  // ARMANINI_DISILVIO
         if (v.i == 1) P().ADAPTATION_METHOD_SUSPENDED = 6;  // LIN
       }},
      {{"ADAPTATION_LENGTH_SUSPENDED"}, Kind::Units, "m", "m",
       [](std::string_view card, const CardValue& v) { P().ADAPTATION_LENGTH_SUSPENDED = positive(card, v.r); }},
      {{"ADAPTATION_TIME_SUSPENDED"}, Kind::Units, "s", "s",
       [](std::string_view card, const CardValue& v) { P().ADAPTATION_TIME_SUSPENDED = positive(card, v.r); }},
      {{"ADAPTATION_COEFFICIENT_SUSPENDED"}, Kind::Real, nullptr, nullptr,
       [](std::string_view card, const CardValue& v) {
         P().ADAPTATION_COEFFICIENT_SUSPENDED = positive(card, v.r);
       }},
      {{"ADAPTATION_EROS_LENGTH_SUSPENDED"}, Kind::Units, "m", "m",
       [](std::string_view card, const CardValue& v) {
         P().ADAPTATION_EROS_LENGTH_SUSPENDED = positive(card, v.r);
       }},
      {{"ADAPTATION_DEPO_LENGTH_SUSPENDED", "ADAPTATION_DEPOS_LENGTH_SUSPENDED"}, Kind::Units, "m", "m",
       [](std::string_view card, const CardValue& v) {
         P().ADAPTATION_DEPO_LENGTH_SUSPENDED = positive(card, v.r);
       }},
      {{"ADAPTATION_METHOD_BED"}, Kind::Word, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         if (int k = table_code(v.w, SED_ADAPT_BED_TABLE, 0); k > 0) P().ADAPTATION_METHOD_BED = k;
       }},
      {{"ADAPTATION_LENGTH_BED"}, Kind::Units, "m", "m",
       [](std::string_view card, const CardValue& v) {
         float L = v.r;
         // Zero has no meaning either as a length or as a multiple of the depth. Negative values
         // are allowed, so positive() cannot be used here.
         if (L == 0.0f) out_of_range(card, "  Value must not be 0");
         // The meaning of a positive number depends on the cards before it. With method 5 already
         // chosen, 10 means ten times the depth; otherwise it means 10 m and selects method 1. A
         // value of -3 is always three times the depth.
         if (L < 0.0f || P().ADAPTATION_METHOD_BED == 5) {
           // A multiple of the depth.
           P().ADAPTATION_LENGTH_BED = std::fabs(L);
           P().ADAPTATION_METHOD_BED = 5;
           // The factor has a floor of 0.1, while the length field above keeps the plain
           // magnitude: -0.05 stores 0.05 there and 0.1 here.
           P().ADAPTATION_DEPTH_FACTOR_BED = std::max(std::fabs(L), 0.1f);
         } else {
           P().ADAPTATION_LENGTH_BED = L;
           P().ADAPTATION_METHOD_BED = 1;
         }
       }},
      {{"ADAPTATION_TIME_BED"}, Kind::Units, "s", "s",
       [](std::string_view card, const CardValue& v) { P().ADAPTATION_TIME_BED = positive(card, v.r); }},
      {{"ADAPTATION_DEPTH_FACTOR_BED"}, Kind::Real, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         // The sign is dropped and 0.1 is the least factor, so -0.5 gives 0.5 and 0 gives 0.1. The
         // method is set to 5 so that the factor is used.
         P().ADAPTATION_DEPTH_FACTOR_BED = std::max(std::fabs(v.r), 0.1f);
         P().ADAPTATION_METHOD_BED = 5;
       }},
      {{"ADAPTATION_EROS_LENGTH_BED"}, Kind::Units, "m", "m",
       [](std::string_view card, const CardValue& v) { P().ADAPTATION_EROS_LENGTH_BED = positive(card, v.r); }},
      {{"ADAPTATION_DEPO_LENGTH_BED"}, Kind::Units, "m", "m",
       [](std::string_view card, const CardValue& v) { P().ADAPTATION_DEPO_LENGTH_BED = positive(card, v.r); }},
      {{"SEDIMENT_MAX_ITERATIONS", "SEDIMENT_MAX_ITER"}, Kind::Int, nullptr, nullptr,
       [](std::string_view, const CardValue& v) { P().SEDIMENT_MAX_ITERATIONS = std::max(v.i, 5); }},
      {{"SEDIMENT_CONCENTRATION_ITERATIONS", "SEDIMENT_TRANSPORT_ITERATIONS"}, Kind::Int, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         // Non-zero: given, so the solver set-up keeps it.
         solver.SOLVER_ITERATIONS[4] = solver.SOLVER_ITERATIONS_BASE[4] = std::max(v.i, 5);
       }},
      {{"SEDIMENT_COUPLING"}, Kind::OnOff, nullptr, nullptr,
       [](std::string_view, const CardValue& v) {
         if (v.read) P().SEDIMENT_COUPLING = v.b;
       }},
      {{"COHESIVE_SEDIMENT"}, Kind::Int, nullptr, nullptr,
       [](std::string_view card, const CardValue& v) {
         switch_01(card, v.i);
         // With 0 the card ends here: no parameters are read and the settings stay as they stand.
         if (v.i != 1) return;
         P().COHESIVE_SEDIMENT = true;
         auto x = card_reals(19, 2);
         // The parameters are kept in the order of the card. COHESIVE_PARAMETERS must have room
         // for the 19 values, as the copy does not check.
         std::copy(x.begin(), x.end(), P().COHESIVE_PARAMETERS.begin());
         not_modelled_warning("Cohesive sediment is not modelled",
                              "Every size class is carried as non-cohesive sediment.");
       }},
      {{"COHESIVE_SEDIMENT_SIMPLE"}, Kind::Int, nullptr, nullptr,
       [](std::string_view card, const CardValue& v) {
         switch_01(card, v.i);
         if (v.i != 1) return;
         P().COHESIVE_SEDIMENT = true;
         auto x = card_reals(8, 2);
         auto& c = P().COHESIVE_PARAMETERS;  // c[k - 1] is parameter k
         // Positions, counted from 1, that the eight values on the card take among the 19
         // parameters. The third value, for example, is parameter 6 and goes to c[5].
         const int given[8] = {1, 3, 6, 9, 12, 13, 15, 16};
         for (int k = 0; k < 8; ++k) c[given[k] - 1] = x[k];
         // Fixes the eleven parameters the short card does not ask for. Together with the eight in
         // given they fill all 19 places, so nothing is left over from an earlier card.
         c[1] = 0.008f, c[3] = 1.3f, c[4] = 4.65f, c[6] = 30.0f, c[7] = 0.5f, c[9] = 0.165f;
         c[10] = 0.165f, c[13] = 0.0f, c[16] = 2.5f, c[17] = 0.6f, c[18] = 0.1f;
         not_modelled_warning("Cohesive sediment is not modelled",
                              "Every size class is carried as non-cohesive sediment.");
       }},
      {{"BED_CONSOLIDATION"}, Kind::Int, nullptr, nullptr,
       [](std::string_view card, const CardValue& v) {
         switch_01(card, v.i);
         if (v.i != 1) return;
         P().BED_CONSOLIDATION = true;
         // The layer count is used as it stands when this card is read, so the card that sets it
         // has to come first. A negative count is treated as no layers.
         std::size_t nl = static_cast<std::size_t>(std::max(P().nlay, 0));
         // The card holds six values, one for each layer, then five more. With three layers that
         // is 6 + 3 + 5 = 14 values after the switch.
         auto x = card_reals(6 + nl + 5, 2);
         auto& c = P().CONSOLIDATION_PARAMETERS;
         std::copy(x.begin(), x.begin() + 6, c.begin());
         // The last five follow directly on the first six, in c[6] to c[10], so their places do
         // not depend on the number of layers.
         std::copy(x.end() - 5, x.end(), c.begin() + 6);
         // The values between the two groups are the ones per layer. With three layers they are
         // x[6] to x[8]; with none the list is empty. Earlier lists are replaced by this single
         // one.
         P().CONSOLIDATION_LAYER_LISTS.assign(1, std::vector<float>(x.begin() + 6, x.end() - 5));
         not_modelled_warning("Bed consolidation is not modelled", "The bed layers do not consolidate.");
       }},
      {{"SEDIMENT_SOURCE_CELLSTRING"}, Kind::Special, nullptr, nullptr,
       [](std::string_view, const CardValue&) {
         cellstring_card(P().SEDIMENT_SOURCE_FILE, P().SED_SOURCE_PATHS, P().SED_SOURCE_COUNT);
       }},
      {{"SEDIMENT_FLUX_CELLSTRING"}, Kind::Special, nullptr, nullptr,
       [](std::string_view, const CardValue&) {
         cellstring_card(P().SEDIMENT_FLUX_FILE, P().SED_FLUX_PATHS, P().SED_FLUX_COUNT);
       }},
  };
  return table;
}

// The physical range of each number card of the table, by the row's first
// name, in the units the setting holds. A value outside stops the run naming
// the card and its line (after the row's own checks). Where a row clamps a
// value to its limits or gives a sign a meaning of its own (a negative start
// time is the start of the run, a negative bed adaptation length a multiple
// of the depth), the range leaves that to the row and refuses only
// magnitudes no real case holds.
constexpr CARD_RANGE kSedRanges[] = {
    {"BED_LOAD_SCALE_FACTOR", {0.0, 100.0, "transport scale factor"}},
    {"SUSP_LOAD_SCALE_FACTOR", {0.0, 100.0, "transport scale factor"}},
    {"A_COEFFICIENT_WATANABE", {0.0, 100.0, "Watanabe transport coefficient"}},
    {"MORPH_ACCEL_FACTOR", {0.0, 1.0e4, "morphologic acceleration factor"}},
    {"CONCENTRATION_CAPACITY_MAX", {0.0, 1.0e4, "sediment concentration capacity (kg/m^3)"}},
    {"BED_CHANGE_MAX", {-1.0e4, 1.0e4, "bed change limit (m)"}},
    {"SEDIMENT_DENSITY", {500.0, 2.0e4, "sediment density (kg/m^3)"}},
    {"SEDIMENT_POROSITY", {0.0, 1.0, "sediment porosity"}},
    {"SEDIMENT_COREY_SHAPE_FACTOR", {-10.0, 10.0, "Corey shape factor"}},
    {"TOTAL_LOAD_CORR_FACTOR_CONSTANT", {-100.0, 100.0, "total-load correction factor"}},
    {"REPOSE_ANGLE", {0.0, 90.0, "angle of repose (deg)"}},
    {"AVALANCHE_MAXIMUM_ITERATIONS", {0.0, 1.0e5, "count of avalanching iterations"}},
    {"AVALANCHE_RELAX", {0.0, 2.0, "avalanching relaxation coefficient"}},
    {"SLOPE_COEFFICIENT", {0.0, 100.0, "bed-slope diffusion coefficient"}},
    {"BEDSLOPE_BEDLOAD_COEFFICIENT", {-100.0, 100.0, "bed-slope coefficient"}},
    {"BEDSLOPE_SUSPENDED_COEFFICIENT", {-100.0, 100.0, "bed-slope coefficient"}},
    {"SCHMIDT_NUMBER", {1.0e-3, 100.0, "Schmidt number"}},
    {"SEDIMENT_CONSTANT_MIX_COEFF", {0.0, 1.0e4, "sediment mixing coefficient (m^2/s)"}},
    {"BEDLOAD_DISPERSION_PARAMETER", {0.0, 100.0, "bed-load dispersion parameter"}},
    {"SEDIMENT_INFLOW_TRANSPORT_RATE", {0.0, 1.0e6, "sediment inflow transport rate"}},
    {"SEDIMENT_INFLOW_LOADING_FACTOR", {0.0, 100.0, "sediment inflow loading factor"}},
    {"ONSHORE_SED_TRANS_SCALE_FACTOR", {0.0, 100.0, "transport scale factor"}},
    {"OFFSHORE_SED_TRANS_SCALE_FACTOR", {0.0, 100.0, "transport scale factor"}},
    {"ROLLER_SED_TRANS_SCALE_FACTOR", {0.0, 100.0, "transport scale factor"}},
    {"UNDERTOW_SED_TRANS_SCALE_FACTOR", {0.0, 100.0, "transport scale factor"}},
    {"WAVE_ASYM_SED_TRANS_SCALE_FACTOR", {0.0, 100.0, "transport scale factor"}},
    {"MORPH_START_TIME", {-1.0e6, 1.0e6, "morphology start time (hrs)"}},
    {"BED_COMPOSITION_START_TIME", {-1.0e6, 1.0e6, "bed composition start time (hrs)"}},
    {"HIDING_EXPOSURE_COEFFICIENT", {-100.0, 100.0, "hiding and exposure coefficient"}},
    {"HIDING_EXPOSURE_MINIMUM", {0.0, 1.0e3, "hiding and exposure correction"}},
    {"HIDING_EXPOSURE_MAXIMUM", {0.0, 1.0e3, "hiding and exposure correction"}},
    {"MIXING_LAYER_CONSTANT_THICKNESS", {0.0, 1.0e3, "mixing layer thickness (m)"}},
    {"BED_LAYERS_MIN_THICKNESS", {0.0, 1.0e4, "bed layer thickness (m)"}},
    {"ACTIVE_LAYER_MIN_THICKNESS", {0.0, 1.0e4, "bed layer thickness (m)"}},
    {"BED_LAYERS_MAX_THICKNESS", {0.0, 1.0e4, "bed layer thickness (m)"}},
    {"ADAPTATION_LENGTH_TOTAL", {-1.0e3, 1.0e6, "adaptation length (m), or a method when negative"}},
    {"ADAPTATION_TIME_TOTAL", {0.0, 1.0e6, "adaptation time (s)"}},
    {"ADAPTATION_EROS_LENGTH_TOTAL", {0.0, 1.0e6, "adaptation length (m)"}},
    {"ADAPTATION_DEPO_LENGTH_TOTAL", {0.0, 1.0e6, "adaptation length (m)"}},
    {"ADAPTATION_LENGTH_SUSPENDED", {0.0, 1.0e6, "adaptation length (m)"}},
    {"ADAPTATION_TIME_SUSPENDED", {0.0, 1.0e6, "adaptation time (s)"}},
    {"ADAPTATION_COEFFICIENT_SUSPENDED", {0.0, 1.0e3, "adaptation coefficient"}},
    {"ADAPTATION_EROS_LENGTH_SUSPENDED", {0.0, 1.0e6, "adaptation length (m)"}},
    {"ADAPTATION_DEPO_LENGTH_SUSPENDED", {0.0, 1.0e6, "adaptation length (m)"}},
    {"ADAPTATION_LENGTH_BED", {-1.0e3, 1.0e6, "adaptation length (m), or depth multiple when negative"}},
    {"ADAPTATION_TIME_BED", {0.0, 1.0e6, "adaptation time (s)"}},
    {"ADAPTATION_DEPTH_FACTOR_BED", {-1.0e3, 1.0e3, "adaptation depth factor"}},
    {"ADAPTATION_EROS_LENGTH_BED", {0.0, 1.0e6, "adaptation length (m)"}},
    {"ADAPTATION_DEPO_LENGTH_BED", {0.0, 1.0e6, "adaptation length (m)"}},
    {"SEDIMENT_MAX_ITERATIONS", {-1.0e5, 1.0e5, "count of sediment iterations"}},
    {"SEDIMENT_CONCENTRATION_ITERATIONS", {-1.0e5, 1.0e5, "count of sediment iterations"}},
};

// Turns the current line into a value of the row's kind. Real, Int and Word share the status check
// at the end, while the other kinds return from inside the switch.
CardValue read_value(const SedCard& row) {
  CardValue v;
  const std::string& line = card_line();
  TokenReader r(line);
  std::string name;
  r.next(name);
  int st = 0;
  switch (row.kind) {
    case Kind::Real: st = r.next(v.r); break;
    case Kind::Int: st = r.next(v.i); break;
    case Kind::Word: st = r.next(v.w); break;
    case Kind::Units: {
      int status = 0;
      // Takes the unit word on the card, or the row's default when there is none, and delivers the
      // number in the unit of the setting. The range check later compares the converted number.
      CARD_VALUE_UNITS(row.default_units, row.stored_units, v.r, status);
      return v;
    }
    case Kind::OnOff: {
      int status = 0;
      // A word that is neither ON nor OFF does not stop the run; it is passed on through v.read,
      // and the row then keeps its setting.
      CARD_ONOFF(v.b, status);
      v.read = status == 0;
      return v;
    }
    // None rows are accepted and ignored, value and all. Special rows read the line themselves in
    // their apply function.
    case Kind::None:
    case Kind::Special: return v;
  }
  if (st == -1) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
  if (st > 0) CARD_VALUE_FATAL(line, "  Card value is not a number", card_where());
  return v;
}

}  // namespace

// Returns true when the card belongs to this table and has been dealt with, and false, with
// nothing changed, when the name is not found here.
bool SED_SETTING_CARD(std::string_view card) {
  for (const auto& row : sed_card_table()) {
    for (const char* n : row.names) {
      if (card == n) {
        const CardValue v = read_value(row);
        // Runs before the range check so that the row's own message, which is more specific, comes
        // first. The setting may hold a value out of range for a moment, but such a value stops
        // the run in the check.
        row.apply(card, v);
        // The check sees the number as read, not as the row limited it. A Corey shape factor of 5
        // is cut to 1.0 and passes, while 12 is refused although the row would have cut it as
        // well. Rows without a range, such as the COHESIVE_SEDIMENT switch, are skipped.
        if (row.kind == Kind::Real || row.kind == Kind::Int || row.kind == Kind::Units)
          if (const VALUE_RANGE* r = card_range_of(kSedRanges, row.names[0]))
            CARD_RANGE_CHECK(row.kind == Kind::Int ? double(v.i) : double(v.r), *r);
        return true;
      }
    }
  }
  return false;
}

// Lists the names and aliases in table order, straight from the table, so a new row shows up here
// without further work.
std::vector<std::string> sed_setting_card_names() {
  std::vector<std::string> v;
  for (const auto& row : sed_card_table())
    for (const char* n : row.names) v.emplace_back(n);
  return v;
}


namespace {

// A name without its separators: VAN_RIJN, VAN-RIJN and VANRIJN alike.
std::string without_separators(std::string_view w) {
  // Case is kept, so lower-case words still do not match upper-case names.
  std::string s;
  for (char c : w)
    if (c != '_' && c != '-') s += c;
  return s;
}

}  // namespace

// Gives the position, counted from 1, of the name that a word stands for, or 0 for none. A word
// matches when it equals a name apart from separators, or when it is the beginning of one and has
// at least n characters.
int sed_name_code(std::string_view word, std::span<const char* const> names, std::size_t n) {
  // The names a formula also goes by, without their separators.
  static constexpr std::pair<std::string_view, std::string_view> kAlsoCalled[] = {
      {"LUNDCIRP", "LUNDTOVA"}, {"SOULSBYVANRIJN", "SOULSBY"}};
  std::string w = without_separators(word);
  // Only the full alias is replaced: LUND-CIRP becomes LUNDCIRP and then LUNDTOVA, which fits an
  // entry spelled LUND_TOVA. The targets must be written without separators here, as w is.
  for (const auto& [other, name] : kAlsoCalled)
    if (w == other) w = name;
  // Both tests are made on one name before the next is tried, so a short form shared by two names
  // goes to the earlier entry.
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string_view name(names[k]);
    if (w == without_separators(name)) return static_cast<int>(k) + 1;
    // The short form is compared with its separators in place. Against an entry VAN_RIJN, VAN_R
    // matches but VANR does not, although VANRIJN in full is accepted by the test above.
    if (word.size() >= n && word.size() < name.size() && name.substr(0, word.size()) == word)
      return static_cast<int>(k) + 1;
  }
  return 0;
}

}  // namespace vrx

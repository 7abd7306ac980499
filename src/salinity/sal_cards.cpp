// Salinity settings: defaults, the card table, the boundary block and the
// settings summary.
#include <algorithm>
#include <array>
#include <string>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "output/out_timelist.h"
#include "salinity/salinity.h"

namespace vrx {

namespace {

enum class SalCard {
  WaterSalinity,   // value with units; the constant and the water's salinity
  SchmidtNumber,   // real
  OutTimesList,    // integer: the time list of the salinity output
  Switch,          // ON/OFF
  MaxIterations,   // integer
  IcConstant,      // value with units; kind 1
  IcDataset,       // file and path; kind 2
  IcScatter,       // file name; kind 3
  Cellstring,      // a word and a name
  BoundaryBlock,   // SALINITY_BOUNDARY_BEGIN
};

struct SalCardRow {
  std::string_view name;
  std::string_view alias;  // "" none
  SalCard kind;
};

// The salinity cards, matched exactly and case-sensitively in this order.
constexpr std::array<SalCardRow, 10> kSalCards = {{
    {"WATER_SALINITY", "", SalCard::WaterSalinity},
    {"SALINITY_SCHMIDT_NUMBER", "", SalCard::SchmidtNumber},
    {"SALT_OUT_TIMES_LIST", "", SalCard::OutTimesList},
    {"CALC_SALINITY", "", SalCard::Switch},
    {"SALINITY_MAX_ITERATIONS", "SALINITY_MAX_ITER", SalCard::MaxIterations},
    {"SALINITY_IC_CONSTANT", "SALINITY_IC", SalCard::IcConstant},
    {"SALINITY_IC_DATASET", "", SalCard::IcDataset},
    {"SALINITY_IC_ASCII", "SALINITY_IC_SCATTERSET", SalCard::IcScatter},
    {"SALINITY_CELLSTRING", "", SalCard::Cellstring},
    {"SALINITY_BOUNDARY_BEGIN", "", SalCard::BoundaryBlock},
}};

// The physical range of each number card of the salinity, by card, in the
// units the settings hold. A value outside stops the run naming the card and
// its line.
constexpr CARD_RANGE kSalRanges[] = {
    {"WATER_SALINITY", {0.0, SAL_MAX_PPT, "salinity (ppt)"}},
    {"SALINITY_SCHMIDT_NUMBER", {1.0e-3, 100.0, "Schmidt number"}},
    {"SALINITY_MAX_ITERATIONS", {0.0, 1.0e5, "count of salinity iterations"}},
};
const VALUE_RANGE& sal_range(std::string_view card) { return *card_range_of(kSalRanges, card); }

// The values after the card name of the current line, read free format;
// a value missing or not of its type is fatal, naming the card's line.
TokenReader values_after_name(const std::string& line) {
  TokenReader r(line);
  std::string name;
  r.next(name);
  return r;
}
template <class T>
T card_number(TokenReader& r, const std::string& line) {
  T v{};
  const int st = r.next(v);
  if (st != 0)
    CARD_VALUE_FATAL(line, st < 0 ? "  Missing Card Value" : "  Invalid Card Value", card_where());
  return v;
}
std::string card_word(TokenReader& r, const std::string& line) {
  std::string v;
  if (r.next(v) != 0) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
  return v;
}

}  // namespace

void SAL_DEFAULTS() { salinity = SALINITY_DATA{}; }

void SAL_BC_ADD() {
  SALINITY_DATA& s = salinity;
  s.SAL_BC_LIST.emplace_back();
  s.SAL_BC_COUNT = static_cast<int>(s.SAL_BC_LIST.size());
}

namespace {
// A salinity given on a card: 0 to the most salt water holds.
void check_salinity_value(float v, const std::string& line) {
  if (!(v >= 0.0f && v <= SAL_MAX_PPT))
    CARD_VALUE_FATAL(line, "  A salinity must lie from 0 to " + free_real(SAL_MAX_PPT) + " ppt: " + free_real(v),
                     card_where());
}
}  // namespace

void SAL_BC_BLOCK_READ() {
  SAL_BC_ADD();
  SAL_BC_TYPE& r = salinity.SAL_BC_LIST.back();
  const CARD_BLOCK b = card_block_start("Salinity boundary", card_name_of(card_line()),
                                        {"SALINITY_BOUNDARY_END", "SALT_BOUNDARY_END", "END"});
  std::string line;
  int read = 0;
  // At most 10 lines after the opening one (blank lines do not count); the
  // lines after a block cut off there go back to the card loop.
  while (read < 10 && control_next_line(line)) {
    const std::string word = card_name_of(line);
    if (word.empty()) continue;
    ++read;
    if (is_comment_token(word)) continue;
    if (word == "SALINITY_CURVE") {
      CARD_DATASET(run_files.mp_file, run_files.flow_path, r.curve_file, r.curve_path);
    } else if (word == "SALINITY_CONSTANT") {
      TokenReader v = values_after_name(line);
      r.sal_bc = card_number<float>(v, line);
      check_salinity_value(r.sal_bc, line);
    } else if (word == "SALINITY_BOUNDARY_END" || word == "SALT_BOUNDARY_END" || word == "END") {
      break;
    } else {
      CARD_BLOCK_UNKNOWN(b, word);
    }
  }
}

void SAL_CARDS(std::string_view card, bool& found) {
  found = true;
  const SalCardRow* row = std::find_if(kSalCards.begin(), kSalCards.end(), [&](const SalCardRow& r) {
    return card == r.name || (!r.alias.empty() && card == r.alias);
  });
  if (row == kSalCards.end()) {
    found = false;
    return;
  }
  SALINITY_DATA& s = salinity;
  const std::string line = card_line();
  int st = 0;
  switch (row->kind) {
    case SalCard::WaterSalinity: {
      float v = s.SAL_IC_VALUE;
      CARD_VALUE_UNITS("ppt", "ppt", v, st, &sal_range("WATER_SALINITY"));
      s.SAL_IC_VALUE = v;
      flow_settings.WATER_SALINITY = v;
      break;
    }
    case SalCard::SchmidtNumber: {
      TokenReader r = values_after_name(line);
      const float v = card_number<float>(r, line);
      if (!(v > 0.0f)) CARD_VALUE_FATAL(line, "  The Schmidt number must be positive", card_where());
      CARD_RANGE_CHECK(v, sal_range("SALINITY_SCHMIDT_NUMBER"));
      s.SALINITY_SCHMIDT_NUMBER = v;
      break;
    }
    case SalCard::OutTimesList: {
      TokenReader r = values_after_name(line);
      const int n = card_number<int>(r, line);
      if (n < 0 || n > 4) CARD_VALUE_FATAL(line, "  The list number must be 0 to 4", card_where());
      out_times.group[G_SALT].list = n;
      break;
    }
    case SalCard::Switch: CARD_ONOFF(s.saltrans, st); break;
    case SalCard::MaxIterations: {
      TokenReader r = values_after_name(line);
      s.SALINITY_MAX_ITERATIONS = card_number<int>(r, line);
      CARD_RANGE_CHECK(s.SALINITY_MAX_ITERATIONS, sal_range("SALINITY_MAX_ITERATIONS"));
      s.max_iter_where = card_where();
      break;
    }
    case SalCard::IcConstant: {
      float v = s.SAL_IC_VALUE;
      CARD_VALUE_UNITS("ppt", "ppt", v, st);
      check_salinity_value(v, line);
      s.SAL_IC_VALUE = v;
      s.SAL_IC_KIND = 1;
      break;
    }
    case SalCard::IcDataset:
      CARD_DATASET(grid_settings.grid_file, run_files.flow_path, s.SAL_IC_FILE, s.SAL_IC_PATH);
      s.SAL_IC_KIND = 2;
      s.ic_where = card_where();
      break;
    case SalCard::IcScatter: {
      TokenReader r = values_after_name(line);
      s.SAL_IC_SCATTER_FILE = card_file_path(card_word(r, line));  // in the control file's folder when relative
      s.SAL_IC_KIND = 3;
      s.ic_where = card_where();
      break;
    }
    case SalCard::Cellstring: {
      TokenReader r = values_after_name(line);
      card_word(r, line);  // a word that names nothing the model uses
      s.SAL_CELLSTRING_NAMES.push_back(card_word(r, line));
      s.SAL_CELLSTRING_COUNT = static_cast<int>(s.SAL_CELLSTRING_NAMES.size());
      break;
    }
    case SalCard::BoundaryBlock: SAL_BC_BLOCK_READ(); break;
  }
}

void SAL_SUMMARY() {
  const SALINITY_DATA& s = salinity;
  std::vector<std::string> lines{""};
  if (!s.saltrans) {
    lines.emplace_back("Salinity Transport:             OFF");
  } else {
    lines.emplace_back("Salinity Transport:             ON");
    switch (s.SAL_IC_KIND) {
      case 1: lines.push_back("  Initial Salinity:      " + fmt_F(s.SAL_IC_VALUE, 13, 3)); break;
      case 2:
        lines.push_back("  Initial Condition File:       " + std::string(rtrim(s.SAL_IC_FILE)));
        lines.push_back("  Initial Condition Dataset:    " + std::string(rtrim(s.SAL_IC_PATH)));
        break;
      default:
        lines.push_back("  Initial Condition Scatter:    " + std::string(rtrim(s.SAL_IC_SCATTER_FILE)));
        break;
    }
    lines.push_back("  Salinity Max Iterations:      " + fmt_I(s.SALINITY_MAX_ITERATIONS, 3));
  }
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  DIAG_MESSAGE(text);
}

}  // namespace vrx

// A guard against cards that are read and then act on nothing: every
// setting a card reader stores must be read somewhere outside the card
// readers and the summaries (which only print it), and every dataset switch
// of the output cards must be read outside the output card reader. The
// settings whose cards act on nothing by design, or act through another
// setting the same card sets, are listed with the reason.
//
// The guard reads the model's sources: a setting that only a card reader
// writes and only a summary prints is exactly a card that a run silently
// ignores.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "output/output.h"
#include "support/test_support.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

#ifdef VRX_SOURCE_DIR

// The model's sources, by path below src/, with their comments blanked.
const std::map<std::string, std::string>& sources() {
  static const std::map<std::string, std::string> files = [] {
    std::map<std::string, std::string> m;
    const fs::path root = fs::path(VRX_SOURCE_DIR) / "src";
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::string t = test::read_file(e.path().string());
      // Comments go; texts in quotes are blanked, so that a card's name
      // is not taken for its setting.
      std::string out;
      out.reserve(t.size());
      bool in_str = false;
      for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (in_str) {
          if (c == '\\' && i + 1 < t.size()) {
            out += "  ";
            ++i;
          } else if (c == '"') {
            in_str = false;
            out += c;
          } else {
            out += c == '\n' ? c : ' ';
          }
        } else if (c == '"') {
          in_str = true;
          out += c;
        } else if (c == '\'') {
          // a character literal, copied whole ('"' opens no text)
          out += c;
          while (++i < t.size() && t[i] != '\'') {
            out += t[i];
            if (t[i] == '\\' && i + 1 < t.size()) out += t[++i];
          }
          if (i < t.size()) out += t[i];
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
          while (i < t.size() && t[i] != '\n') ++i;
          out += '\n';
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
          const std::size_t e2 = t.find("*/", i + 2);
          i = e2 == std::string::npos ? t.size() : e2 + 1;
        } else {
          out += c;
        }
      }
      m[fs::relative(e.path(), root).generic_string()] = out;
    }
    return m;
  }();
  return files;
}

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Occurrences of the whole word `name` in `text`; with reads_only, those
// that read it: a plain assignment (name = ..., not ==) stores and is not
// counted.
int occurrences(const std::string& text, const std::string& name, bool reads_only) {
  int n = 0;
  for (std::size_t p = text.find(name); p != std::string::npos; p = text.find(name, p + 1)) {
    if (p > 0 && ident_char(text[p - 1])) continue;
    std::size_t e = p + name.size();
    if (e < text.size() && ident_char(text[e])) continue;
    while (e < text.size() && (text[e] == ' ' || text[e] == '\t' || text[e] == '\n')) ++e;
    if (reads_only && e + 1 < text.size() && text[e] == '=' && text[e + 1] != '=') continue;
    ++n;
  }
  return n;
}
int reads_of(const std::string& text, const std::string& name) { return occurrences(text, name, true); }

// The data members of `struct name { ... };` in a header: one name per
// declarator of the statements at the struct's own level.
std::vector<std::string> members_of(const std::string& header, const std::string& name) {
  const std::string& s = sources().at(header);
  std::size_t p = s.find("struct " + name + " {");
  if (p == std::string::npos) return {};
  p = s.find('{', p) + 1;
  std::vector<std::string> out;
  int depth = 1;
  std::string stmt;
  for (; p < s.size() && depth > 0; ++p) {
    const char c = s[p];
    if (c == '{') ++depth;
    if (c == '}') --depth;
    if (depth == 1 && c == ';') {
      // A member function has its parameter list before any initialiser.
      if (stmt.substr(0, stmt.find('=')).find('(') == std::string::npos) {
        std::vector<std::string> decls;
        std::string cur;
        int level = 0;
        for (char ch : stmt) {
          if (ch == '<' || ch == '(' || ch == '[' || ch == '{') ++level;
          if (ch == '>' || ch == ')' || ch == ']' || ch == '}') --level;
          if (ch == ',' && level == 0) {
            decls.push_back(cur);
            cur.clear();
          } else {
            cur += ch;
          }
        }
        decls.push_back(cur);
        for (std::string d : decls) {
          d = d.substr(0, d.find_first_of("={["));
          while (!d.empty() && !ident_char(d.back())) d.pop_back();
          std::size_t b = d.size();
          while (b > 0 && ident_char(d[b - 1])) --b;
          if (b < d.size()) out.push_back(d.substr(b));
        }
      }
      stmt.clear();
    } else if (depth >= 1 && !(depth == 1 && c == '}')) {
      stmt += c;
    }
  }
  return out;
}

// A settings record and the card readers that fill it.
struct Record {
  const char* header;
  const char* name;
  std::vector<std::string> readers;
};

const std::vector<Record>& records() {
  static const std::vector<Record> r = {
      {"flow/flow.h", "FLOW_SETTINGS", {"flow/hydro_cards.cpp"}},
      {"flow/flow.h", "FLOW_CLOCK", {"flow/hydro_cards.cpp"}},
      {"met/met.h", "WIND_FORCING", {"met/met_cards.cpp"}},
      {"met/met.h", "MET_STATION_TYPE", {"met/met_cards.cpp"}},
      {"salinity/salinity.h", "SALINITY_DATA", {"salinity/sal_cards.cpp"}},
      {"salinity/salinity.h", "SAL_BC_TYPE", {"salinity/sal_cards.cpp"}},
      {"dredging/dredging.h", "DREDGE_DATA", {"dredging/dredge_cards.cpp"}},
      {"dredging/dredging.h", "DREDGE_OP_TYPE", {"dredging/dredge_cards.cpp"}},
      {"structures/structures.h", "STRUCTURE_SET", {"structures/struct_cards.cpp"}},
      {"structures/structures.h", "VEGETATION_DATA", {"structures/struct_cards.cpp"}},
      {"sediment/sed_data.h", "SED_PARAMS",
       {"sediment/sed_cards.cpp", "sediment/sed_cards_classes.cpp", "sediment/sed_blocks.cpp"}},
      {"sediment/sed_data.h", "SED_SIZECLASS_TYPE",
       {"sediment/sed_cards.cpp", "sediment/sed_cards_classes.cpp", "sediment/sed_blocks.cpp"}},
      {"sediment/sed_data.h", "SED_BEDLAYER_TYPE",
       {"sediment/sed_cards.cpp", "sediment/sed_cards_classes.cpp", "sediment/sed_blocks.cpp"}},
      {"sediment/sed_inflow.h", "SED_BC_TYPE",
       {"sediment/sed_cards.cpp", "sediment/sed_cards_classes.cpp", "sediment/sed_blocks.cpp"}},
      {"coupling/steering.h", "STEERING_DATA", {"coupling/steering_cards.cpp"}},
      {"coupling/roller.h", "ROLLER_DATA", {"coupling/roller_settings.cpp"}},
      {"output/out_settings.h", "OUT_SETTINGS", {"output/out_cards.cpp"}},
  };
  return r;
}

// Settings that no computation reads, with the reason their cards still do
// what their description says.
const std::map<std::string, const char*>& acts_on_nothing() {
  static const std::map<std::string, const char*> t = {
      // Accepted and kept, read by no part of the model.
      {"FLOW_SETTINGS.VOLUME_CORRECTION", "no part of the model reads it"},
      {"FLOW_SETTINGS.SPIN_UP_ITERATIONS", "no part of the model reads it"},
      {"FLOW_SETTINGS.MAKE_FLOW_1D", "no part of the model reads it in a run"},
      {"STRUCTURE_SET.weir_type", "the weir TYPE is stored as read; no step reads it"},
      {"SALINITY_DATA.SAL_CELLSTRING_NAMES",
       "salinity boundaries are the flow boundaries; the run warns that the card is not used"},
      {"SAL_BC_TYPE.curve_file", "salinity boundary blocks are replaced by the flow boundaries (warned)"},
      {"SAL_BC_TYPE.curve_path", "salinity boundary blocks are replaced by the flow boundaries (warned)"},
      {"WIND_FORCING.RAIN_CURVE_FILE", "no routine reads the curve files; the card warns that it is not read"},
      {"WIND_FORCING.EVAP_CURVE_FILE", "no routine reads the curve files; the card warns that it is not read"},
      {"WIND_FORCING.PRES_FILE_PATH",
       "the pressure curve reads TSD and XYS files, which have no dataset path; an XMDF curve stops the run"},
      // Printed by the summary only.
      {"FLOW_SETTINGS.EXPLICIT_ORDER", "printed by the summary only"},
      {"FLOW_SETTINGS.RIEMANN_SOLVER", "printed by the summary only"},
      // The card acts through another setting it sets at the same time.
      {"FLOW_SETTINGS.MAX_THREADS", "NUM_THREADS sets the thread count with it"},
      {"FLOW_CLOCK.START_JDAY", "STARTING_JDATE sets the start year, month and day with it"},
      {"FLOW_CLOCK.START_YEAR_HOURS", "the start card derives the hour of the year from it"},
      {"SED_PARAMS.CONCENTRATION_PROFILE", "the card sets the total-load correction method from it"},
      {"SED_PARAMS.BED_LAYERS_NUMBER", "the layer cards set the layer count from it"},
      {"SED_PARAMS.TRANSPORT_GRAIN_SIZE_GIVEN", "the grain-size card sets the class diameter with it"},
      {"SED_PARAMS.GRAIN_SIZE_FROM_D50", "the grain-size cards set the class diameters with it"},
      {"OUT_SETTINGS.ascii_input", "handed to the grid and boundary outputs when the card is read"},
      // The state of a block being read, read by the reader itself.
      {"DREDGE_DATA.NUM_AREAS_READ", "count of the placement blocks being read"},
      {"DREDGE_DATA.METHOD_WORD", "the method word the reader checks"},
      {"STRUCTURE_SET.gates_defined", "guards against a second tide-gate definition"},
      {"STRUCTURE_SET.weirs_defined", "guards against a second weir definition"},
      {"STRUCTURE_SET.culverts_defined", "guards against a second culvert definition"},
      {"STRUCTURE_SET.mounds_defined", "guards against a second rubble-mound definition"},
  };
  return t;
}

bool is_summary(const std::string& path) { return path.find("summary") != std::string::npos; }

TEST(CardGuard, EverySettingACardStoresIsReadByTheRun) {
  std::vector<std::string> unread;
  for (const Record& rec : records()) {
    const std::vector<std::string> mem = members_of(rec.header, rec.name);
    ASSERT_FALSE(mem.empty()) << rec.name << " not found in " << rec.header;
    for (const std::string& m : mem) {
      // Only settings that a card reader stores.
      bool carded = false;
      for (const std::string& r : rec.readers) carded = carded || occurrences(sources().at(r), m, false) > 0;
      if (!carded) continue;
      int n = 0;
      for (const auto& [path, text] : sources()) {
        if (path == rec.header || is_summary(path) ||
            std::find(rec.readers.begin(), rec.readers.end(), path) != rec.readers.end())
          continue;
        n += reads_of(text, m);
      }
      const std::string key = std::string(rec.name) + "." + m;
      if (n == 0 && !acts_on_nothing().count(key)) unread.push_back(key);
    }
  }
  EXPECT_TRUE(unread.empty()) << "Settings stored by cards and read by nothing: "
                              << testing::PrintToString(unread);
}

// The dataset switches whose output-card rows say that no output depends on
// them.
const std::set<std::string>& switches_for_nothing() {
  static const std::set<std::string> s = {
      "SW_WAVE_FRAC_BREAK", "SW_WAVE_DISSIP_COEF", "SW_CONC_SUSP", "SW_ADAPT_LENGTH_TOTAL",
      "SW_ADAPT_LENGTH_SUSP", "SW_ADAPT_LENGTH_BED", "SW_SED_CORR_TOTAL", "SW_SED_CORR_SUSP",
      "SW_BEDLOAD_VELOCITY", "SW_WIND_VELOCITY", "SW_CELL_FROM_CELL", "SW_WRITE_ASCII_INPUT"};
  return s;
}

TEST(CardGuard, EveryOutputSwitchIsReadByTheRun) {
  // The switch names in enumeration order.
  const std::string& h = sources().at("output/out_settings.h");
  const std::size_t b = h.find('{', h.find("enum OutSwitch"));
  const std::size_t e = h.find('}', b);
  std::vector<std::string> names;
  std::string cur;
  for (std::size_t p = b + 1; p <= e; ++p) {
    if (h[p] == ',' || h[p] == '}') {
      if (!cur.empty()) names.push_back(cur);
      cur.clear();
    } else if (ident_char(h[p])) {
      cur += h[p];
    }
  }
  ASSERT_EQ(names.size(), static_cast<std::size_t>(SW_COUNT) + 1);
  // The output card reader without its table rows: what it does with a
  // switch beyond storing it counts as a read.
  std::string reader;
  for (const std::string& line : test::lines_of(sources().at("output/out_cards.cpp")))
    if (line.find("{SW_") == std::string::npos) reader += line + "\n";
  std::vector<std::string> unread;
  for (const OUT_SWITCH_ROW& row : out_switch_table()) {
    const std::string& name = names[static_cast<std::size_t>(row.sw)];
    int n = reads_of(reader, name);
    for (const auto& [path, text] : sources())
      if (path != "output/out_settings.h" && path != "output/out_cards.cpp") n += reads_of(text, name);
    if (n == 0 && !switches_for_nothing().count(name)) unread.push_back(std::string(row.cards.front()));
  }
  EXPECT_TRUE(unread.empty()) << "Output cards whose switch nothing reads: " << testing::PrintToString(unread);
  for (const std::string& s : switches_for_nothing())
    EXPECT_NE(std::find(names.begin(), names.end(), s), names.end()) << s << " is no switch";
}

#endif  // VRX_SOURCE_DIR

}  // namespace
}  // namespace vrx

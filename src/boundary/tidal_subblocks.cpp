// The tidal-constituent, harmonic, tidal-station, parent-simulation and
// tidal-database sub-blocks of a boundary block. The station reader is the
// one card reader that reads a data file: the tidal station database.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/run_files.h"
#include "base/time.h"
#include "base/tokens.h"
#include "base/units.h"
#include "boundary/boundary.h"
#include "boundary/boundary_internal.h"
#include "boundary/tidal_constituents.h"

namespace vrx {

namespace {

// The physical ranges of a constituent's values, in the block's units: the
// largest tides reach some metres; a phase of more than ten turns, or a
// speed beyond 1e4 degrees an hour, is a slip.
constexpr VALUE_RANGE kAmplitudeRange{0.0, 1000.0, "constituent amplitude (at most 1000 in its units)"};
constexpr VALUE_RANGE kPhaseRange{-3600.0, 3600.0, "constituent phase (within ten turns, in its units)"};
constexpr VALUE_RANGE kSpeedRange{-1.0e4, 1.0e4, "constituent speed (at most 1e4 in its units)"};
// A station's place on the globe: a latitude beyond a pole, or a longitude
// beyond a turn either way, would take the nearest station of the database.
constexpr VALUE_RANGE kLatitudeRange{-90.0, 90.0, "station latitude (deg)"};
// Both ways of counting longitude pass, 0 to 360 and -180 to 180; the search in
// BOUND_STATION_BLOCK wraps the difference, so the database need not use the same one.
constexpr VALUE_RANGE kLongitudeRange{-360.0, 360.0, "station longitude (deg)"};

// The comparison is exact, letter case included, and stops at the first match.
template <class... N>
bool is_one_of(std::string_view name, N... names) {
  return ((name == names) || ...);
}

// Reads the first value of the card being read, so it must be called before the block moves on to
// its next card. The result is in radians.
float incident_direction() {
  return bnd_grid_direction(bnd_card_float(1)) * BND_D2R;
}

// A constituent entry of a sub-block, by table position (1..37).
struct Entry {
  // Counted from 1, so the table row is k - 1. The name lookup gives 0 for an unknown name, and
  // such a k must be refused before it gets here, or the row before the table would be read.
  int k;
  float amp, phase;
};

// Adds or replaces (with a warning) the entry of table position k.
void put_entry(std::vector<Entry>& list, int k, float amp, float phase) {
  for (auto& e : list) {
    if (e.k != k) continue;
    DIAG_WARNING("Tidal constituent specified twice: " +
                     std::string(TIDAL_CONSTITUENT_TABLE[k - 1].name),
                 "  The values of line " + std::to_string(card_line_number()) + " are used");
    // Overwriting in place leaves the entry where it was first named, so the order of the list,
    // and with it the order of the settings arrays, does not change.
    e.amp = amp;
    e.phase = phase;
    return;
  }
  list.push_back({k, amp, phase});
}

// The named-constituent lists of the block settings; amplitudes and phases
// already in metres and radians. Nodal factors and arguments of the start
// year follow with the initialisation.
void set_named_lists(BOUND_BLOCK_SETTINGS& s, const std::vector<Entry>& list) {
  // The settings arrays count from 1 and the list from 0, hence list[i - 1] below. All six arrays
  // get the same length n, which ntc records.
  const int n = static_cast<int>(list.size());
  s.ntc = n;
  s.names.assign(n);
  s.amp.assign(n);
  s.phase.assign(n);
  s.speed.assign(n);
  // Factor 1 and argument 0 leave a constituent unchanged until the start year's values replace
  // them.
  s.fnodal.assign(n, 1.0f);
  s.eqarg.assign(n, 0.0f);
  for (int i = 1; i <= n; ++i) {
    const Entry& e = list[i - 1];
    s.names(i) = std::string(TIDAL_CONSTITUENT_TABLE[e.k - 1].name);
    s.amp(i) = e.amp;
    s.phase(i) = e.phase;
    // The table holds speeds in degrees, the settings in radians.
    s.speed(i) = TIDAL_CONSTITUENT_TABLE[e.k - 1].speed * BND_D2R;
  }
  // Tells these lists from those of BOUND_HARMONIC_BLOCK, which sets the flag and leaves names,
  // fnodal and eqarg empty.
  s.harmonic_lists = false;
}

// One station line of the database: number, name, ID, latitude, longitude,
// then 37 pairs of phase (deg) and amplitude (m).
struct StationLine {
  std::string name;
  int id = 0;
  float lat = 0.0f, lon = 0.0f;
  // All words of the line, the five head values included. They are kept so that the 37 pairs need
  // parsing only for the station finally chosen.
  std::vector<std::string> tok;
  std::size_t line = 0;
};

// Returns false as soon as one of the five head values cannot be read, which the caller takes as
// the end of the station table. The running number is read only to step over it.
bool read_station_head(const std::string& text, std::size_t line, StationLine& st) {
  TokenReader r(text);
  int num = 0;
  st.line = line;
  if (r.next(num) != 0 || r.next(st.name) != 0 || r.next(st.id) != 0 || r.next(st.lat) != 0 ||
      r.next(st.lon) != 0)
    return false;
  st.tok = r.tokens();
  return true;
}

bool read_station_pairs(const StationLine& st, float (&phase)[NTIDAL_CONSTITUENTS],
                        float (&amp)[NTIDAL_CONSTITUENTS]) {
  // Five head words and 37 pairs make 79 words at least; words beyond that are ignored. Pair k = 0
  // is words 5 and 6, pair k = 36 words 77 and 78, the phase first each time.
  if (st.tok.size() < 5 + 2 * NTIDAL_CONSTITUENTS) return false;
  for (int k = 0; k < NTIDAL_CONSTITUENTS; ++k)
    if (!parse_float(st.tok[5 + 2 * k], phase[k]) || !parse_float(st.tok[6 + 2 * k], amp[k]))
      return false;
  return true;
}

// A constituent block that names no constituent would hold the boundary at
// its offset level for the whole run.
[[noreturn]] void no_constituents(const CARD_BLOCK& b, std::string_view card) {
  DIAG_ERROR("Boundary block " + b.begin_card + " without constituents",
             "  The block gives no " + std::string(card) + " line: it would hold the water level constant.",
             card_block_where(b));
}

}  // namespace

// Collects named constituents in the block's own units, converts them once the block has ended,
// and passes them to set_named_lists, which adds the speeds from the table.
void BOUND_TIDAL_BLOCK(BOUND_BLOCK_SETTINGS& s) {
  const CARD_BLOCK b = bnd_block_start("TIDAL_CONSTITUENTS_BEGIN", {"TIDAL_CONSTITUENTS_END", "TIDAL_END", "END"});
  s.kind = BND_TIDAL;
  std::string amp_units = "m", phase_units = "deg";
  std::vector<Entry> list;
  std::string name;
  while (card_block_next(b, name)) {
    // The units are only noted here and applied after the loop, so a units card counts for the
    // whole block wherever it stands; the last one wins.
    if (name == "AMPLITUDE_UNITS") {
      amp_units = bnd_card_word(1);
      CARD_UNITS_CHECK(amp_units, "m");
    } else if (name == "PHASE_UNITS") {
      phase_units = bnd_card_word(1);
      CARD_UNITS_CHECK(phase_units, "rad");
    } else if (is_one_of(name, "INCIDENT_ANGLE", "INCIDENT_DIRECTION")) {
      s.angle = incident_direction();
      s.cardangle = bnd_grid_angle();
    } else if (name == "CONSTITUENT") {
      // A name not in the table would drop its tide without a word.
      const std::string c = bnd_card_word(1);
      const int k = tidal_constituent_index(c);
      // Must come before put_entry, which uses k - 1 as a table index.
      if (k == 0) DIAG_ERROR("Unknown tidal constituent: " + c, card_line(), card_where());
      put_entry(list, k, bnd_card_float(2, kAmplitudeRange), bnd_card_float(3, kPhaseRange));
      s.kind = BND_TIDAL;
    } else {
      CARD_BLOCK_UNKNOWN(b, name);
    }
  }
  if (list.empty()) no_constituents(b, "CONSTITUENT");
  // With the default units, amplitudes keep their values and a phase of 90 deg becomes about 1.571
  // rad.
  float fa = 1.0f, fp = 1.0f;
  UNITCONV_FACTORS(amp_units, "m", fa);
  UNITCONV_FACTORS(phase_units, "rad", fp);
  for (auto& e : list) {
    e.amp *= fa;
    e.phase *= fp;
  }
  set_named_lists(s, list);
}

// Unlike the named constituents, a harmonic brings its own speed, so nothing is looked up in the
// table and two lines with the same speed stay two harmonics.
void BOUND_HARMONIC_BLOCK(BOUND_BLOCK_SETTINGS& s) {
  const CARD_BLOCK b = bnd_block_start("HARMONIC_CONSTITUENTS_BEGIN", {"HARMONIC_CONSTITUENTS_END", "HARMONIC_END", "END"});
  s.kind = BND_TIDAL;
  std::string amp_units = "m", phase_units = "deg", speed_units = "deg";
  // Three parallel lists: each harmonic line adds one value to each, so index i means the same
  // harmonic in all of them.
  std::vector<float> speed, amp, phase;
  std::string name;
  while (card_block_next(b, name)) {
    if (name == "AMPLITUDE_UNITS") {
      amp_units = bnd_card_word(1);
      CARD_UNITS_CHECK(amp_units, "m");
    } else if (name == "PHASE_UNITS") {
      phase_units = bnd_card_word(1);
      CARD_UNITS_CHECK(phase_units, "rad");
    } else if (name == "SPEED_UNITS") {
      speed_units = bnd_card_word(1);
      CARD_UNITS_CHECK(speed_units, "rad");
    } else if (is_one_of(name, "INCIDENT_ANGLE", "INCIDENT_DIRECTION")) {
      s.angle = incident_direction();
      s.cardangle = bnd_grid_angle();
    } else if (is_one_of(name, "HARMONIC", "CONSTITUENT")) {
      speed.push_back(bnd_card_float(1, kSpeedRange));
      amp.push_back(bnd_card_float(2, kAmplitudeRange));
      phase.push_back(bnd_card_float(3, kPhaseRange));
      s.kind = BND_TIDAL;
    } else if (float x = 0.0f; parse_float(name, x)) {
      // Numbers where a card name stands: a harmonic without its word.
      CARD_VALUE_FATAL(card_line(), "  A harmonic line begins with its word HARMONIC: HARMONIC speed amplitude phase",
                       card_where());
    } else {
      CARD_BLOCK_UNKNOWN(b, name);
    }
  }
  if (amp.empty()) no_constituents(b, "HARMONIC");
  float fa = 1.0f, fp = 1.0f, fs = 1.0f;
  UNITCONV_FACTORS(amp_units, "m", fa);
  UNITCONV_FACTORS(phase_units, "rad", fp);
  // Only the angle of the speed is converted, not its time unit: 28.984 degrees an hour becomes
  // about 0.5059 radians an hour.
  UNITCONV_FACTORS(speed_units, "rad", fs);
  const int n = static_cast<int>(amp.size());
  s.ntc = n;
  s.amp.assign(n);
  s.phase.assign(n);
  s.speed.assign(n);
  // Harmonics have no names or nodal corrections. Clearing the three arrays keeps entries of an
  // earlier named list from standing beside the new speeds.
  s.names.clear();
  s.fnodal.clear();
  s.eqarg.clear();
  for (int i = 1; i <= n; ++i) {
    s.amp(i) = fa * amp[i - 1];
    s.phase(i) = fp * phase[i - 1];
    s.speed(i) = fs * speed[i - 1];
  }
  s.harmonic_lists = true;
}

// Works in three stages: the cards say which station and file are wanted, the database is searched
// line by line, and the chosen station's pairs become a named list as in BOUND_TIDAL_BLOCK.
void BOUND_STATION_BLOCK(BOUND_BLOCK_SETTINGS& s) {
  const CARD_BLOCK b = bnd_block_start("TIDAL_STATION_BEGIN", {"TIDAL_STATION_END", "STATION_END", "END"});
  s.kind = BND_TIDAL;
  // An empty name means that none was given; a name left from before would otherwise steer the
  // search below.
  s.station.clear();
  std::string dbname = "station_database.txt", dbdir, dbfile;
  int id = 0;
  // -999 stands for not given. It lies outside both card ranges, so no accepted value can be
  // mistaken for it.
  float lon = -999.0f, lat = -999.0f;
  std::vector<std::string> names;
  std::string name;
  while (card_block_next(b, name)) {
    if (is_one_of(name, "DATABASE_NAME", "STATION_DATABASE")) {
      dbname = bnd_card_word(1);
    } else if (name == "DATABASE_PATH") {
      dbdir = bnd_card_word(1);
    } else if (is_one_of(name, "DATABASE_FILE", "DATABASE")) {
      dbfile = bnd_card_word(1);
    } else if (is_one_of(name, "STATION_NAME", "NAME")) {
      s.station = bnd_card_word(1);
    } else if (is_one_of(name, "STATION_ID", "ID", "ID_NUMBER")) {
      id = bnd_card_int(1);
    } else if (name == "LONGITUDE") {
      lon = bnd_card_float(1, kLongitudeRange);
    } else if (name == "LATITUDE") {
      lat = bnd_card_float(1, kLatitudeRange);
    } else if (name == "CONSTITUENTS") {
      // The count comes first and the names follow: with a count of 2 they are words 2 and 3 of
      // the card. A count of 0 or less leaves the list empty, and the constituents are then picked
      // by amplitude below. A second card replaces the first.
      const int n = bnd_card_int(1);
      names.clear();
      for (int i = 1; i <= n; ++i) {
        std::string c = bnd_card_word(1 + i);
        if (tidal_constituent_index(c) == 0)
          DIAG_ERROR("Unknown tidal constituent: " + c, card_where());
        names.push_back(c);
      }
    } else if (is_one_of(name, "INCIDENT_ANGLE", "INCIDENT_DIRECTION")) {
      s.angle = incident_direction();
      s.cardangle = bnd_grid_angle();
    } else {
      CARD_BLOCK_UNKNOWN(b, name);
    }
  }

  // The database file: DATABASE_FILE as given, else directory + name; a
  // relative name lies in the control file's folder.
  if (!dbdir.empty() && dbdir.back() != '/' && dbdir.back() != '\\') dbdir += '/';
  // With the path "tides" and no file card this gives "tides/station_database.txt". A
  // DATABASE_FILE that has a folder of its own ignores the path; a bare file name is put behind
  // it.
  std::string file = dbfile.empty() ? dbdir + dbname
                                    : (FILE_DIR(dbfile).empty() ? dbdir + dbfile : dbfile);
  file = file_in_folder(run_files.flow_path, file);
  INPUT_FILE in;
  if (!in.open(file, "TIDAL_STATION_BEGIN block (station database)", input_bytes::series)) DIAG_ERROR("Could not open tidal station database: ", file, card_where());

  std::string text;
  std::size_t lineno = 0;
  // The first three lines are headings; they are counted too, so that the line number in a later
  // message is that of the file.
  for (int i = 0; i < 3; ++i) {
    if (!std::getline(in, text))
      DIAG_ERROR("Problem reading Station Constituents", "  Missing header lines in file: " + file);
    ++lineno;
  }
  const std::string wanted = str_lower(s.station);
  // Both coordinates are needed; one alone selects no station. The tolerance avoids an exact
  // comparison of floats.
  const bool by_position = std::fabs(lon + 999.0f) > 0.001f && std::fabs(lat + 999.0f) > 0.001f;
  StationLine chosen;
  bool selected = false;
  // Larger than the distance between two places on the globe in degrees, so the first station read
  // is taken as the first candidate.
  float best = 1000000.0f;
  while (std::getline(in, text)) {
    ++lineno;
    StationLine st;
    // A line without a full head ends the search, not just that line; a station chosen before it
    // stands.
    if (!read_station_head(text, lineno, st)) break;
    // The ID goes before the name, and the name before the position. ID and name stop at the first
    // match, while the position has to go through the whole table. An ID of 0 or less counts as
    // not given.
    if (id > 0) {
      if (st.id == id) {
        chosen = st;
        selected = true;
        break;
      }
    } else if (!s.station.empty()) {
      if (str_lower(st.name) == wanted) {
        chosen = st;
        selected = true;
        break;
      }
    } else if (by_position) {
      float dlon = lon - st.lon;
      // Takes the short way round the globe: 179 against -179 differs by 358, which becomes -2.
      // Without this, stations across the date line would look far away.
      dlon = std::fmod(dlon, 360.0f);
      if (dlon > 180.0f) dlon -= 360.0f;
      if (dlon < -180.0f) dlon += 360.0f;
      const float d = std::sqrt(dlon * dlon + (lat - st.lat) * (lat - st.lat));
      // Of two stations equally near, the earlier one in the file stays.
      if (d < best) {
        best = d;
        chosen = st;
        selected = true;
      }
    }
  }
  float sphase[NTIDAL_CONSTITUENTS], samp[NTIDAL_CONSTITUENTS];
  // The pairs are parsed only if a station was selected. The message then names either the
  // station's line or the lack of a selection.
  if (!selected || !read_station_pairs(chosen, sphase, samp))
    DIAG_ERROR("Problem reading Station Constituents", "  File: " + file,
               selected ? "  Line " + std::to_string(chosen.line) : "  No station selected",
               "  Block begins at line " + std::to_string(b.begin_line));
  // A station found by ID or position takes the database's name, even if the block also gave one;
  // a station found by name keeps the spelling of the card.
  if (id > 0 || s.station.empty()) s.station = chosen.name;

  // Without a list of names, every constituent of at least 1 mm at this station is used.
  if (names.empty())
    for (int k = 0; k < NTIDAL_CONSTITUENTS; ++k)
      if (samp[k] >= 0.001f) names.emplace_back(TIDAL_CONSTITUENT_TABLE[k].name);
  std::vector<Entry> list;
  for (const auto& n : names) {
    const int k = tidal_constituent_index(n);
    // Amplitudes are in metres already; only the phases need converting. samp and sphase count
    // from 0, k from 1.
    put_entry(list, k, samp[k - 1], sphase[k - 1] * BND_D2R);
  }
  set_named_lists(s, list);
}

// Gathers file names, dataset paths, start time and projection of the parent run; the parent's
// files themselves are not opened by this function's own steps.
void BOUND_PARENT_BLOCK(BOUND_BLOCK_SETTINGS& s) {
  const CARD_BLOCK b = bnd_block_start("PARENT_BEGIN", {"PARENT_END", "PARENT_SIMULATION_END", "END"});
  // The parent's files lie beside its control file, or, where the block
  // names none, in this control file's folder as every relative name does.
  std::string params, workdir = run_files.flow_path;
  std::string name;
  while (card_block_next(b, name)) {
    if (is_one_of(name, "CONTROL_FILE", "PARENT_CONTROL_FILE", "PARENT_CTL_FILE", "CTL_FILE")) {
      s.ctlfile = bnd_card_word(1);
      // The parent's files lie beside its control file.
      workdir = FILE_DIR(file_in_folder(run_files.flow_path, s.ctlfile));
    } else if (is_one_of(name, "GRID_FILE", "PARENT_GRID_FILE")) {
      s.gridfile = bnd_card_word(1);
    } else if (is_one_of(name, "PARAMS_FILE", "PARAMETERS_FILE", "PARENT_PARAMETERS_FILE")) {
      // Uses the folder known at this point, so a control file card further down does not move a
      // name already resolved here. The same holds for the solution file.
      params = file_in_folder(workdir, bnd_card_word(1));
    } else if (is_one_of(name, "SOL_FILE", "SOLUTION_FILE")) {
      // One solution file serves for both water levels and velocities; a dataset card further down
      // can still set either one apart.
      s.pwsefile = s.pvelfile = file_in_folder(workdir, bnd_card_word(1));
    } else if (is_one_of(name, "WSE_SOLUTION", "WSE_DATASET", "WSE_FILE", "PARENT_WSE_FILE",
                         "WSE_OUT_FILE", "WSE_SOL_FILE")) {
      CARD_DATASET(params, workdir, s.pwsefile, s.pwsepath);
    } else if (is_one_of(name, "VEL_SOLUTION", "VEL_DATASET", "VEL_FILE", "PARENT_VEL_FILE",
                         "VEL_OUT_FILE", "VEL_SOL_FILE")) {
      CARD_DATASET(params, workdir, s.pvelfile, s.pvelpath);
    } else if (is_one_of(name, "STARTING_DATE_TIME", "START_DATE_TIME",
                         "PARENT_STARTING_DATE_TIME")) {
      // The date is kept; its hours on the run's clock follow from the run's
      // final start date at initialisation.
      int y, mo, d, h, mi, se;
      CARD_DATETIME(y, mo, d, h, mi, se);
      time_cal2dayfrac(y, mo, d, h, mi, se, s.startday);
      // The start is held either as a date or as hours. Each of the two cards sets the other form
      // to -999, so the later card decides.
      s.starthrs = -999.0f;
    } else if (is_one_of(name, "RELATIVE_START_TIME", "REFERENCE_TIME", "PARENT_STARTING_TIME")) {
      int status = 0;
      CARD_VALUE_UNITS("hrs", "hrs", s.starthrs, status);
      s.startday = -999.0;
    } else if (is_one_of(name, "TEMPORAL_INTERPOLATION_ORDER", "ORDER", "ORDER_INTERP")) {
      // Orders outside 1 to 3 are moved to the nearest limit: 0 becomes 1 and 5 becomes 3.
      s.nti = bnd_clamp(bnd_card_int(1), 1, 3);
    } else if (is_one_of(name, "HORIZONTAL_PROJECTION_BEGIN", "HORIZ_PROJ_BEGIN")) {
      PROJ_HORIZ_BLOCK(s.pproj);
    } else {
      CARD_BLOCK_UNKNOWN(b, name);
    }
  }
}

// Only stores what the cards say. Constituent names are not checked against the table here, unlike
// in the other blocks.
void BOUND_DATABASE_BLOCK(BOUND_BLOCK_SETTINGS& s) {
  const CARD_BLOCK b = bnd_block_start("TIDAL_DATABASE_BEGIN", {"TIDAL_DATABASE_END", "DATABASE_END", "END"});
  std::string name;
  while (card_block_next(b, name)) {
    if (name == "CONSTITUENTS") {
      // A negative count is raised to 0 before the check and gives an empty list.
      const int n = CARD_COUNT(std::max(bnd_card_int(1), 0), 0, std::numeric_limits<int>::max(), "constituents");
      s.conname.assign(n);
      for (int i = 1; i <= n; ++i) s.conname(i) = bnd_card_word(1 + i);
      s.ncon = n;
    } else if (is_one_of(name, "TIDAL_DATABASE_NAME", "DATABASE_NAME", "NAME")) {
      s.dbname = bnd_card_word(1);
    } else if (is_one_of(name, "TIDAL_DATABASE_PATH", "DATABASE_PATH", "PATH")) {
      s.dbpath = bnd_card_word(1);
      // dbpath ends in a separator, so a file name can be put straight behind it. An empty path
      // stays empty, since a lone slash would mean the root folder.
      if (!s.dbpath.empty() && s.dbpath.back() != '/' && s.dbpath.back() != '\\') s.dbpath += '/';
    } else if (is_one_of(name, "HORIZONTAL_PROJECTION_BEGIN", "HORIZ_PROJ_BEGIN")) {
      PROJ_HORIZ_BLOCK(s.dbproj);
    } else if (bnd_space_smooth_iter_card(name)) {
      // A negative number of smoothing passes becomes 0.
      s.dbnssi = std::max(bnd_card_int(1), 0);
    } else if (bnd_space_smooth_width_card(name)) {
      s.dbnssw = bnd_smoothing_width(bnd_card_int(1));
    } else {
      CARD_BLOCK_UNKNOWN(b, name);
    }
  }
}

}  // namespace vrx

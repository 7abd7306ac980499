// The wind, pressure, met-station and precipitation cards and the four met
// blocks. Cards are one table of names, the kind of value each takes and
// what it sets; each block has its own table. A block reads to its end card;
// a line it does not own, or the end of the control file, ends it with a
// warning naming the line, and that line goes back to the card loop.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "met/met.h"
#include "output/output.h"

namespace vrx {

namespace {

// Turns lines of the control file into the settings held in wind_forcing, met_stations and
// out_times. WIND_CARDS finds the row that owns a card name, puts that row's range in
// card_range_now and runs its handler, which reads its values from the current card line through
// the helpers below. A begin card leads instead to a block function, where read_block moves the
// control cursor itself and repeats the same lookup in the block's own table. WIND_DEFAULTS has to
// run before the first card, since it wipes what the cards have set.
WIND_FORCING& W() { return wind_forcing; }

// The physical range of each number card of the met cards and blocks, by the
// first name of its row, in the units the settings hold. A value outside
// stops the run naming the card and its line. The marks of missing values
// in a met file (UNDEFINED_VELOCITY, UNDEFINED_PRESSURE) are the file's own
// numbers and have no range.
constexpr CARD_RANGE kMetRanges[] = {
    {"WIND_DRAG_COEFFICIENT", {0.0, 10.0, "constant of the wind drag law"}},
    {"WIND_DRAG_SCALE_FACTOR", {0.0, 100.0, "wind drag scale factor"}},
    {"WIND_FACTOR", {0.0, 100.0, "wind speed factor"}},
    {"ANEMOMETER_HEIGHT", {0.1, 1000.0, "anemometer height (m)"}},
    {"AMBIENT_ATM_PRESSURE", {5.0e4, 1.5e5, "atmospheric pressure (Pa)"}},
    {"WIND_PRESSURE_TIME_INCREMENT", {0.0, 1.0e4, "time increment of the met file (hrs)"}},
    {"TIME_INCREMENT", {0.0, 1.0e4, "time increment of the met file (hrs)"}},
    {"DEFAULT_VELOCITY", {-200.0, 200.0, "wind velocity (m/s)"}},
    {"COORDINATES", {-1.0e9, 1.0e9, "station coordinate"}},
    {"LATITUDE", {-90.0, 90.0, "latitude (deg)"}},
    {"LONGITUDE", {-360.0, 360.0, "longitude (deg)"}},
    {"TIME_SMOOTH_ITER", {0.0, 1.0e4, "count of smoothing iterations"}},
    {"TIME_SMOOTH_WIDTH", {0.0, 1.0e4, "smoothing width (records)"}},
    {"RAIN_VALUE", {0.0, 10.0, "rain rate (m/hr)"}},
    {"EVAPORATION_VALUE", {0.0, 10.0, "evaporation rate (m/hr)"}},
};
// The result is dereferenced without a test, so the row must exist in kMetRanges. It serves cards
// that read several values from one line and so check each against a row of its own.
const VALUE_RANGE& met_range(std::string_view row) { return *card_range_of(kMetRanges, row); }

// The range of the card being read, from its row (null: none): the value
// helpers below check what they read against it.
const VALUE_RANGE* card_range_now = nullptr;
void check_now(double v) {
  if (card_range_now) CARD_RANGE_CHECK(v, *card_range_now);
}
// Holds the range of the card named while its row reads it.
struct RANGE_OF_CARD {
  // The destructor puts back null, not the range that was held before. That suffices for nested
  // use because the begin cards of blocks have no row in kMetRanges: the outer holder has nothing
  // to restore when a block's inner holders have cleared the pointer.
  explicit RANGE_OF_CARD(const char* name) { card_range_now = card_range_of(kMetRanges, name); }
  ~RANGE_OF_CARD() { card_range_now = nullptr; }
  RANGE_OF_CARD(const RANGE_OF_CARD&) = delete;
  RANGE_OF_CARD& operator=(const RANGE_OF_CARD&) = delete;
};

// The i-th value token of the current card line (0 = the card name).
std::string token_at(std::size_t k) {
  // Splits the line anew at each call. A position past the last token gives an empty string, which
  // text_value takes as a missing value and optional tokens take as not given.
  const auto t = tokenize(card_line());
  return k < t.size() ? t[k] : std::string();
}

// The callers go on without a return after this call, so it must not come back: CARD_VALUE_FATAL
// has to end the run here.
[[noreturn]] void missing_value() {
  CARD_VALUE_FATAL(card_line(), "  Missing Card Value", card_where());
}

std::string text_value() {
  std::string v = token_at(1);
  if (v.empty()) missing_value();
  return v;
}

// The file or folder a card names: a relative name lies in the control
// file's folder; a name cut at an unquoted space stops.
std::string file_value() {
  const std::string v = text_value();
  CARD_FILE_NAME_END(2);
  return card_file_path(v);
}

// The number is checked as typed, with no change of units, so the row of a card read this way must
// be stated in the units the user types.
float real_value() {
  float v = 0.0f;
  if (!parse_float(token_at(1), v)) missing_value();
  check_now(v);
  return v;
}

int int_value() {
  int v = 0;
  if (!parse_int(token_at(1), v)) missing_value();
  check_now(v);
  return v;
}

// The range goes along with the conversion because the rows are in the units of the settings. For
// the ambient pressure the row runs from 50000 to 150000 Pa: 1013 mb fits as 101300 Pa, while the
// bare 1013 would fall below it.
float units_value(std::string_view from, std::string_view to) {
  float v = 0.0f;
  int st = 0;
  CARD_VALUE_UNITS(from, to, v, st, card_range_now);
  return v;
}

// rfind with position 0 is a test of the start only, so an extension that merely begins with h5,
// in either case, counts as XMDF.
bool h5_ext(const std::string& file) { return str_lower(FILE_EXT(file)).rfind("h5", 0) == 0; }

// Only the first three letters decide, so LAG and LAGRANGIAN are the same. Any other word, known
// or not, sets the Eulerian frame; the unknown one also gets a warning.
void reference_frame() {
  const std::string w = text_value();
  if (w.rfind("LAG", 0) == 0) {
    W().WIND_LAGRANGIAN = 1;
  } else {
    W().WIND_LAGRANGIAN = 0;
    if (w.rfind("EUL", 0) != 0)
      DIAG_WARNING("Unknown wind reference frame: " + w, "  Using the Eulerian frame", card_where());
  }
}

// WIND_DRAG_COEF squares kappa / d for winds up to 30 m/s, so this value acts by its square. At 10
// m/s d is about 9.96, and kappa 0.4 gives Cd of about 0.0016. A value below 0.1 looks like a Cd
// typed by mistake; it is warned about but still stored. WIND_DRAG_SCALE_FACTOR writes the same
// field as 0.4 times its value, so the later of the two cards wins, and a factor of 1.1 raises Cd
// by 1.21.
void drag_coefficient() {
  const float v = real_value();
  if (v < 0.1f)
    DIAG_WARNING("WIND_DRAG_COEFFICIENT sets the constant kappa of the drag law, not Cd",
                 "  Value: " + free_real(v), card_where());
  W().WIND_DRAG_KAPPA = v;
}

// Reads six numbers in a fixed order: the counts NX and NY, then y of row 1, x of column 1, the
// row spacing and the column spacing. They go straight into the settings and are checked
// afterwards, which works because each failed check stops the run.
void grid_parameters() {
  TokenReader r(card_line());
  std::string name;
  // The card name is the first token and has to be consumed before the numbers.
  r.next(name);
  WIND_FORCING& w = W();
  if (r.next(w.WIND_GRID_NX) != 0 || r.next(w.WIND_GRID_NY) != 0) missing_value();
  // The grid's arrays are sized by these: checked before they are believed.
  if (w.WIND_GRID_NX < 2 || w.WIND_GRID_NY < 2)
    CARD_VALUE_FATAL(card_line(), "  The wind grid needs at least 2 points a side", card_where());
  // The product is formed in 64 bits: 100000 x 100000 is 10000000000, which would overflow an int
  // before it could be compared with the limit.
  if (static_cast<long long>(w.WIND_GRID_NX) * w.WIND_GRID_NY > MET_GRID_MAX_POINTS)
    CARD_VALUE_FATAL(card_line(),
                     "  The wind grid has more than " + std::to_string(MET_GRID_MAX_POINTS) + " points",
                     card_where());
  for (float& p : w.WIND_GRID_PARAM)
    if (r.next(p) != 0) missing_value();
  // The spacings place every point after the first: zero (or less) puts
  // the whole grid on one line, and no cell finds a wind point.
  for (float p : w.WIND_GRID_PARAM)
    if (!std::isfinite(p)) CARD_VALUE_FATAL(card_line(), "  A wind grid value is not a number", card_where());
  // Elements 2 and 3 are the row and column spacing. The first two elements are positions and may
  // have either sign.
  if (!(w.WIND_GRID_PARAM[2] > 0.0f) || !(w.WIND_GRID_PARAM[3] > 0.0f))
    CARD_VALUE_FATAL(card_line(), "  The spacings between the wind grid's rows and columns must be greater than 0",
                     card_where());
}

// The card line as written, without the indentation of a block.
std::string card_text() {
  std::string_view l = rtrim(card_line());
  // On a blank line find_first_not_of returns npos, which is larger than the line; the minimum
  // with the size then removes the whole text instead of reaching past its end.
  l.remove_prefix(std::min(l.find_first_not_of(" \t"), l.size()));
  return std::string(l);
}

// Spatial smoothing passes of the met fields are held between 0 and 100; a
// count outside is said with what was taken.
int smooth_count() {
  // The smoothing cards have no row in kMetRanges, so int_value lets any count through and the
  // clamp decides: -3 becomes 0 and 250 becomes 100, each with a warning, and the run goes on.
  const int given = int_value();
  const int n = std::clamp(given, 0, 100);
  if (n != given)
    DIAG_WARNING("Smoothing iterations outside 0 to 100: taken as " + std::to_string(n),
                 "  " + card_text(), card_where());
  return n;
}

// Speed or direction curve card: file into one name; an XMDF file takes
// the line as file and path.
void speed_or_direction(std::string& file_or_path, std::string& file, std::string& path) {
  // The callers pass the same variable twice on purpose. A speed card gives the name slot as
  // file_or_path and a direction card gives the path slot, so a pair of XYS files ends with the
  // speed file in the name and the direction file in the path. An XMDF card fills both slots
  // itself, the path from the second value or empty without one. As that second value is
  // legitimate, the check in file_value for a name cut at a space is not used here.
  const std::string v = card_file_path(text_value());
  if (h5_ext(v)) {
    file = v;
    path = token_at(2);
  } else {
    file_or_path = v;
  }
}

// One row of a table: the names that mean the same card, and what the card does. The first name is
// also the key into kMetRanges, so putting another alias in front would drop the range check
// without any message.
struct MetCard {
  std::vector<const char*> names;
  std::function<void(std::string_view card)> apply;
};

// A block: its cards, its end cards, what follows its last line. A block
// whose end card is required stops the run when a line it does not own, or
// the end of the file, comes before it (a station whose block runs on would
// take the cards after it as its own, or lose them); the others end there
// and hand the line back to the card loop.
struct MetBlock {
  const char* title;
  // The first entry is the one the messages name as the missing end card, so the list must not be
  // empty.
  std::vector<const char*> ends;
  std::vector<MetCard> cards;
  bool end_required = false;
};

// Compares whole names by content, case included; a longer name that starts with a listed one does
// not match.
bool matches(const std::vector<const char*>& names, std::string_view card) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return card == n; });
}

// Reads the lines after the begin card. The cursor is left on the last line
// the block owns.
void read_block(const MetBlock& b) {
  // Taken before the first control_next_line, while the current card line is still the begin card,
  // so that later messages can point back to where the block started.
  const CARD_BLOCK cb = card_block_start(b.title, card_name_of(card_line()), {});
  std::string line;
  for (;;) {
    // Kept for each line, because only after reading a line is it known whether the block owns it.
    // Setting the cursor back to this value makes the next read deliver the same line again.
    const std::size_t before = control.cur;
    if (!control_next_line(line)) {
      // The cursor is put on the last line of the file. The test for an empty file is needed
      // because size() - 1 is unsigned and would wrap to a huge index.
      control.cur = control.lines.empty() ? 0 : control.lines.size() - 1;
      if (b.end_required) {
        DIAG_ERROR(std::string(b.title) + " block not ended: " + cb.begin_card,
                   "  The control file ends before its end card " + std::string(b.ends.front()), card_block_where(cb));
      }
      DIAG_WARNING(std::string(b.title) + " block ends at the end of the control file",
                   "  End card missing: " + std::string(b.ends.front()), card_where());
      return;
    }
    const std::string card = card_name_of(line);
    if (card.empty() || is_comment_token(card)) continue;
    // End cards are tried before the block's own cards, and blank and comment lines are passed
    // over before either, so neither can end a block.
    if (matches(b.ends, card)) return;
    auto it = std::find_if(b.cards.begin(), b.cards.end(),
                           [&](const MetCard& c) { return matches(c.names, card); });
    if (it == b.cards.end()) {
      if (b.end_required)
        DIAG_ERROR(std::string(b.title) + " block not ended: " + cb.begin_card,
                   "  Found " + card + " at line " + std::to_string(card_line_number()) +
                       ", a card the block does not read, before its end card " + std::string(b.ends.front()),
                   card_block_where(cb));
      DIAG_WARNING(std::string(b.title) + " block ended by a line it does not own: " + line,
                   "  End card missing: " + std::string(b.ends.front()), card_where());
      control.cur = before;  // the line goes back to the card loop
      return;
    }
    CARD_BLOCK_HEARD(cb, card);
    // Lives to the end of this pass of the loop, so the range of one card is gone before the next
    // line is read.
    const RANGE_OF_CARD range(it->names.front());
    it->apply(card);
  }
}

// All wind sources share one projection, so a projection block inside a station or curve block
// sets it for the whole of the met input, and the last one read holds.
void projection_block() {
  PROJ_HORIZ_BLOCK(W().WIND_PROJECTION);
  W().WIND_PROJECTION_GIVEN = true;
}

const std::vector<const char*> kProj = {"HORIZONTAL_PROJECTION_BEGIN", "HORIZ_PROJ_BEGIN"};

void wind_curve_block() {
  WIND_FORCING& w = W();
  w.WIND_CURVE_ON = true;
  // The table is static and built at the first call, so its handlers capture nothing and fetch the
  // settings through W() each time they run. Capturing the local reference w would leave them with
  // a reference from a call that has ended.
  static const MetBlock block = {
      "Wind curve",
      {"WIND_CURVE_END", "END"},
      {{{"WIND_FILE"},
        [](std::string_view) {
          WIND_FORCING& w = W();
          CARD_DATASET("", FILE_DIR(control.path), w.WIND_FILE_NAME, w.WIND_FILE_PATH);
          // When CARD_DATASET leaves the name empty, what it put in the path is moved over to be
          // the name, and the path is cleared.
          if (w.WIND_FILE_NAME.empty()) {
            w.WIND_FILE_NAME = w.WIND_FILE_PATH;
            w.WIND_FILE_PATH.clear();
          }
        }},
       {{"STATION_NAME"}, [](std::string_view) { W().WIND_FILE_NAME = text_value(); }},
       {{"STATION_PATH"}, [](std::string_view) { W().WIND_FILE_PATH = file_value(); }},
       {{"WIND_REFERENCE_FRAME", "WIND_RELATIVE_VELOCITY"}, [](std::string_view) { reference_frame(); }},
       {{"WIND_DRAG_COEFFICIENT"}, [](std::string_view) { drag_coefficient(); }},
       {{"WIND_DRAG_SCALE_FACTOR"}, [](std::string_view) { W().WIND_DRAG_KAPPA = real_value() * 0.4f; }},
       {{"WIND_FACTOR", "WIND_VELOCITY_FACTOR"}, [](std::string_view) { W().WIND_SPEED_FACTOR = real_value(); }},
       {{"ANEMOMETER_HEIGHT"}, [](std::string_view) { W().WIND_ANEMOMETER_HEIGHT = units_value("m", "m"); }},
       {{"AMBIENT_ATM_PRESSURE", "AMBIENT_ATMOSPHERIC_PRESSURE", "ATMOSPHERIC_PRESSURE"},
        [](std::string_view) { W().ATM_PRESSURE_AMBIENT = units_value("mb", "Pa"); }},
       {kProj, [](std::string_view) { projection_block(); }}}};
  read_block(block);
  // Comes after the block because only then is it known that no card gave a path; the control
  // file's folder takes its place.
  if (w.WIND_FILE_PATH.empty()) w.WIND_FILE_PATH = FILE_DIR(control.path);
}

void oceanweather_block() {
  WIND_FORCING& w = W();
  w.MET_FILE_TYPE = 0;
  // Cleared so that, after the block, the flag tells whether this block held a projection of its
  // own. One given earlier in the control file does not count and is replaced by the default
  // below.
  w.WIND_PROJECTION_GIVEN = false;
  static const MetBlock block = {
      "Oceanweather",
      {"OCEANWEATHER_END", "END"},
      {{{"WIND_FILE"},
        [](std::string_view) {
          W().WIND_FILE_NAME = file_value();
          W().WIND_FIELD_ON = true;
          // The folder is derived from the name just stored, so the name has to be set first.
          W().WIND_FILE_PATH = FILE_DIR(W().WIND_FILE_NAME);
        }},
       {{"PRESSURE_FILE", "PRES_FILE", "PRESS_FILE"},
        [](std::string_view) {
          W().PRES_FILE_NAME = file_value();
          W().PRES_FIELD_ON = true;
          W().PRES_FILE_PATH = FILE_DIR(W().PRES_FILE_NAME);
        }},
       {kProj, [](std::string_view) { projection_block(); }}}};
  read_block(block);
  if (!w.WIND_PROJECTION_GIVEN) {
    // Without a projection block the grid is taken as latitude and longitude in degrees on NAD83.
    w.WIND_PROJECTION.datum = PROJ_NAD83;
    w.WIND_PROJECTION.system = PROJ_GEOGRAPHIC;
    w.WIND_PROJECTION.zone = 0;
    w.WIND_PROJECTION.units = PROJ_DEGREES;
  }
  w.WIND_PROJECTION_GIVEN = true;
}

void field_block() {
  WIND_FORCING& w = W();
  // One file carries both wind and pressure, so both fields are switched on together, before any
  // line of the block is read.
  w.WIND_FIELD_ON = w.PRES_FIELD_ON = true;
  w.MET_FILE_TYPE = 6;
  static const MetBlock block = {
      "Wind and pressure field",
      {"WIND_PRESSURE_SINGLE_END", "WIND_PRESSURE_END", "END"},
      {{{"FILE", "WIND_PRESSURE_FILE"}, [](std::string_view) { W().WIND_FILE_NAME = file_value(); }},
       {{"GRID_PARAM", "GRID_PARAMETERS"}, [](std::string_view) { grid_parameters(); }},
       {{"TIME_INCREMENT"}, [](std::string_view) { W().WIND_TIME_INCREMENT = units_value("sec", "hrs"); }},
       {{"XY_FILE", "COORDINATES_FILE"},
        [](std::string_view) {
          W().WIND_XY_FILE_NAME = file_value();
          W().WIND_XY_ON = true;
        }},
       {{"UNDEFINED_VELOCITY", "VELOCITY_UNDEFINED"}, [](std::string_view) { W().WIND_UNDEFINED = real_value(); }},
       {{"DEFAULT_VELOCITY", "VELOCITY_DEFAULT"}, [](std::string_view) { W().WIND_DEFAULT = real_value(); }},
       {{"UNDEFINED_PRESSURE", "PRESSURE_UNDEFINED"}, [](std::string_view) { W().PRES_UNDEFINED = real_value(); }},
       {{"DEFAULT_PRESSURE", "PRESSURE_DEFAULT"}, [](std::string_view) {
          W().PRES_DEFAULT = real_value();
          // The flag, not the value, says that a default was given; without it, cells with no
          // valid corners take the ambient pressure.
          W().PRES_DEFAULT_GIVEN = true;
        }},
       {{"OUTPUT_GRID_FILE"},
        [](std::string_view) {
          W().WIND_GRID_OUT_FILE = file_value();
          W().WIND_GRID_OUT_ON = true;
        }},
       {kProj, [](std::string_view) { projection_block(); }}}};
  read_block(block);
}

// Valid only once station_block has added its entry. Handlers ask for it anew instead of keeping a
// reference, since adding another station may move the vector's elements.
MET_STATION_TYPE& last_station() { return met_stations.back(); }

float longitude_value(float v) { return v < 180.0f ? -v : v; }

// Marks only the current station as geographic, but changes the projection shared by all wind
// input to degrees. Datum and zone stay as they were.
void geographic_stations() {
  W().WIND_PROJECTION.system = PROJ_GEOGRAPHIC;
  W().WIND_PROJECTION.units = PROJ_DEGREES;
  W().WIND_PROJECTION_GIVEN = true;
  last_station().geographic = true;
}

void station_block() {
  // The entry is added before the block is read because the handlers write into the last one. The
  // static table thereby serves each further station block without being rebuilt.
  met_stations.emplace_back();
  last_station().block_line = static_cast<int>(card_line_number());
  static const MetBlock block = {
      "Met station",
      {"MET_STATION_END", "METEOROLOGICAL_STATION_END", "MET_STA_END", "END"},
      {{{"NAME", "STATION_NAME"}, [](std::string_view) { last_station().staname = text_value(); }},
       {{"MET_FILE", "METEOROLOGICAL_FILE", "FILE", "WIND_DATASET", "WIND_DATA"},
        [](std::string_view) {
          last_station().stafile = text_value();
          // The card as the user wrote it and its line are kept for the message about a missing
          // station file, which can only come later, when the file is opened.
          last_station().file_card = token_at(0);
          last_station().file_line = static_cast<int>(card_line_number());
          W().METSTA_WIND_ON = true;
        }},
       {{"WIND_PATH", "PATH"},
        [](std::string_view) {
          last_station().stapath = file_value();
          W().METSTA_WIND_ON = true;
        }},
       {{"WIND_INPUT_CURVE", "WIND_CURVE"},
        [](std::string_view) {
          last_station().stafile = text_value();
          last_station().stapath = token_at(2);
          W().METSTA_WIND_ON = true;
        }},
       {{"WIND_SPEED_CURVE"},
        [](std::string_view) {
          MET_STATION_TYPE& s = last_station();
          speed_or_direction(s.stafile, s.stafile, s.stapath);
          W().METSTA_WIND_ON = true;
        }},
       {{"WIND_DIRECTION_CURVE"},
        [](std::string_view) {
          MET_STATION_TYPE& s = last_station();
          speed_or_direction(s.stapath, s.stafile, s.stapath);
          W().METSTA_WIND_ON = true;
        }},
       {{"PRESSURE_INPUT_CURVE"},
        [](std::string_view) {
          last_station().pressure = true;
          // Moves the line kept for messages from the begin card to this card.
          last_station().block_line = static_cast<int>(card_line_number());
          W().METSTA_PRES_ON = true;
        }},
       {{"COORDINATES"},
        [](std::string_view) {
          TokenReader r(card_line());
          std::string n;
          r.next(n);
          // Read directly as doubles rather than through real_value, whose float would lose
          // digits: a northing of 4123456.78 m would become 4123456.75. The range check inside
          // real_value is therefore made by hand on the next line.
          if (r.next(last_station().xsta) != 0 || r.next(last_station().ysta) != 0) missing_value();
          for (const auto c : {last_station().xsta, last_station().ysta}) CARD_RANGE_CHECK(c, met_range("COORDINATES"));
        }},
       {{"LATITUDE_LONGITUDE"},
        [](std::string_view) {
          TokenReader r(card_line());
          std::string n;
          double lat = 0, lon = 0;
          r.next(n);
          if (r.next(lat) != 0 || r.next(lon) != 0) missing_value();
          // Latitude comes first on the line. Both values are checked as typed, before
          // longitude_value may change a sign and before the station is touched.
          CARD_RANGE_CHECK(lat, met_range("LATITUDE"));
          CARD_RANGE_CHECK(lon, met_range("LONGITUDE"));
          last_station().latsta = lat;
          last_station().lonsta = longitude_value(static_cast<float>(lon));
          geographic_stations();
        }},
       {{"LATITUDE"},
        [](std::string_view) {
          // Latitude and longitude may come on separate cards, in either order. Each marks the
          // station as geographic, and the one not given stays at -999.
          last_station().latsta = real_value();
          geographic_stations();
        }},
       {{"LONGITUDE"},
        [](std::string_view) {
          last_station().lonsta = longitude_value(real_value());
          geographic_stations();
        }},
       {{"WIND_FACTOR", "WIND_VELOCITY_FACTOR"}, [](std::string_view) { last_station().windfactor = real_value(); }},
       {{"ANEMOMETER_HEIGHT"}, [](std::string_view) { last_station().anemheight = units_value("m", "m"); }},
       {{"TIME_SMOOTH_ITER", "SMOOTHING_ITERATIONS"}, [](std::string_view) { last_station().smoothiter = int_value(); }},
       {{"TIME_SMOOTH_WIDTH", "SMOOTHING_WIDTH"},
        [](std::string_view) {
          int w = int_value();
          // An even width goes up to the next odd one, 4 to 5 and 0 to 1, so that the window has a
          // middle record with equally many on each side.
          if (w % 2 == 0) ++w;
          last_station().smoothwidth = w;
        }},
       {{"POWER_PARAMETER"},
        [](std::string_view) {
          // The inverse-distance power between stations is held between 1 and 5.
          const float given = real_value();
          // This card has no row in kMetRanges, so a value outside does not stop the run: 0.5 is
          // taken as 1 and 8 as 5, with a warning.
          last_station().power = std::clamp(given, 1.0f, 5.0f);
          if (last_station().power != given)
            DIAG_WARNING("POWER_PARAMETER outside 1 to 5: taken as " + free_real(last_station().power),
                         "  " + card_text(), card_where());
        }},
       {kProj, [](std::string_view) { projection_block(); }}},
      true};
  read_block(block);
}

// Keeps the name and turns the source on, but leaves RAIN_RATE and EVAP_RATE alone: they stay at
// their default of 0 unless the constant-rate cards set them.
void rain_curve_card(std::string& file) {
  file = text_value();
  W().RAINEVAP_ON = true;
  DIAG_WARNING("Precipitation and evaporation curve files are not read: " + file,
               "  Give constant rates with RAIN_VALUE and EVAPORATION_VALUE", card_where());
}

// Built once, at the first card. The search takes the first row that matches, so a name must not
// stand in two rows: the later row would never be reached.
const std::vector<MetCard>& met_card_table() {
  static const std::vector<MetCard> table = {
      {{"WIND_OUT_TIMES_LIST"},
       [](std::string_view) {
         const int n = int_value();
         if (n < 0 || n > 4) CARD_VALUE_FATAL(card_line(), "  The list number must be 0 to 4", card_where());
         out_times.group[G_MET].list = n;
       }},
      {{"WIND_REFERENCE_FRAME", "WIND_RELATIVE_VELOCITY"}, [](std::string_view) { reference_frame(); }},
      {{"WIND_DRAG_COEFFICIENT"}, [](std::string_view) { drag_coefficient(); }},
      {{"WIND_DRAG_SCALE_FACTOR"}, [](std::string_view) { W().WIND_DRAG_KAPPA = real_value() * 0.4f; }},
      {{"WIND_FACTOR", "WIND_VELOCITY_FACTOR"}, [](std::string_view) { W().WIND_SPEED_FACTOR = real_value(); }},
      {{"ANEMOMETER_HEIGHT"}, [](std::string_view) { W().WIND_ANEMOMETER_HEIGHT = units_value("m", "m"); }},
      {{"AMBIENT_ATM_PRESSURE", "AMBIENT_ATMOSPHERIC_PRESSURE", "ATMOSPHERIC_PRESSURE", "AMB_ATM_PRESSURE",
        "AMB_ATM_PRES"},
       [](std::string_view) { W().ATM_PRESSURE_AMBIENT = units_value("mb", "Pa"); }},
      {{"WIND_INPUT_CURVE"},
       [](std::string_view) {
         CARD_DATASET("", FILE_DIR(control.path), W().WIND_FILE_NAME, W().WIND_FILE_PATH);
         W().WIND_CURVE_ON = true;
       }},
      {{"WIND_SPEED_CURVE"},
       [](std::string_view) {
         speed_or_direction(W().WIND_FILE_NAME, W().WIND_FILE_NAME, W().WIND_FILE_PATH);
         W().WIND_CURVE_ON = true;
       }},
      {{"WIND_DIRECTION_CURVE"},
       [](std::string_view) {
         // Passes the path slot first, where the speed card passes the name slot, so that two XYS
         // files do not overwrite each other.
         speed_or_direction(W().WIND_FILE_PATH, W().WIND_FILE_NAME, W().WIND_FILE_PATH);
         W().WIND_CURVE_ON = true;
       }},
      {{"WIND_CURVE_BEGIN"}, [](std::string_view) { wind_curve_block(); }},
      {{"ATM_PRESSURE_INPUT_CURVE", "ATM_PRESSURE_CURVE", "PRESSURE_INPUT_CURVE", "PRESSURE_CURVE"},
       [](std::string_view) {
         CARD_DATASET("", FILE_DIR(control.path), W().PRES_FILE_NAME, W().PRES_FILE_PATH);
         W().PRES_CURVE_ON = true;
       }},
      {{"OCEANWEATHER_WIND_FILE"},
       [](std::string_view) {
         W().WIND_FILE_NAME = file_value();
         W().WIND_FIELD_ON = true;
         // The file type is one setting for all met files, so the last card that sets it decides
         // how they are read.
         W().MET_FILE_TYPE = 0;
       }},
      {{"OCEANWEATHER_PRES_FILE", "OCEANWEATHER_PRESSURE_FILE"},
       [](std::string_view) {
         W().PRES_FILE_NAME = file_value();
         W().PRES_FIELD_ON = true;
         W().MET_FILE_TYPE = 0;
       }},
      {{"OCEANWEATHER_XY_FILE"},
       [](std::string_view) {
         W().WIND_XY_FILE_NAME = file_value();
         W().MET_FILE_TYPE = 0;
         W().WIND_XY_ON = true;
       }},
      {{"OCEANWEATHER_BEGIN"}, [](std::string_view) { oceanweather_block(); }},
      {{"WIND_FLEET_FILE"},
       [](std::string_view) {
         W().WIND_FILE_NAME = file_value();
         W().WIND_FIELD_ON = true;
         // A fleet file gives wind only, so a pressure field switched on by an earlier card is
         // turned off again.
         W().PRES_FIELD_ON = false;
         W().MET_FILE_TYPE = 3;
       }},
      {{"WIND_PRESSURE_SINGLE_FILE", "WIND_PRESSURE_FLEET_FILE", "WIND_AND_PRESSURE_FILE"},
       [](std::string_view) {
         W().WIND_FILE_NAME = file_value();
         W().WIND_FIELD_ON = W().PRES_FIELD_ON = true;
         W().MET_FILE_TYPE = 6;
       }},
      {{"STRESS_PRESSURE_SINGLE_FILE"},
       [](std::string_view) {
         W().WIND_FILE_NAME = file_value();
         W().WIND_FIELD_ON = W().PRES_FIELD_ON = true;
         // Same switches as type 6, but the two components in the file are stresses instead of
         // wind speeds.
         W().MET_FILE_TYPE = 7;
       }},
      {{"WIND_PRESSURE_XY_FILE", "WIND_PRES_XY_FILE", "WIND_PRESSURE_COORDINATES_FILE"},
       [](std::string_view) {
         W().WIND_XY_FILE_NAME = file_value();
         W().WIND_XY_ON = true;
       }},
      {{"WIND_PRESSURE_GRID_PARAM", "WIND_GRID_PARAMETERS", "STRESS_PRESSURE_GRID_PARAMETERS"},
       [](std::string_view) { grid_parameters(); }},
      {{"WIND_PRESSURE_TIME_INCREMENT", "WIND_TIME_INCREMENT", "STRESS_PRESSURE_TIME_INCREMENT"},
       [](std::string_view) { W().WIND_TIME_INCREMENT = units_value("sec", "hrs"); }},
      {{"WIND_PRESSURE_SINGLE_BEGIN", "WIND_PRESSURE_BEGIN"}, [](std::string_view) { field_block(); }},
      {{"MET_STATION_BEGIN", "METEOROLOGICAL_STATION_BEGIN", "MET_STA_BEGIN"},
       [](std::string_view) { station_block(); }},
      {{"OUTPUT_WIND_PRESSURE_GRID"},
       [](std::string_view) {
         int st = 0;
         CARD_ONOFF(W().WIND_GRID_OUT_ON, st);
       }},
      {{"OUTPUT_WIND_PRESSURE_GRID_FILE"},
       [](std::string_view) {
         W().WIND_GRID_OUT_FILE = file_value();
         // Naming the file is enough to turn the output on. As OUTPUT_WIND_PRESSURE_GRID writes
         // the same switch, the later card wins.
         W().WIND_GRID_OUT_ON = true;
       }},
      {{"WIND_SPATIAL_SMOOTHING_ITERATIONS", "WIND_SPATIAL_SMOOTH_ITER"},
       [](std::string_view) { W().WIND_SMOOTH_ITER = smooth_count(); }},
      {{"ATM_PRESSURE_SPATIAL_SMOOTHING_ITERATIONS", "ATM_PRES_SPATIAL_SMOOTHING_ITERATIONS",
        "ATM_PRES_SPATIAL_SMOOTH_ITER"},
       [](std::string_view) { W().PRES_SMOOTH_ITER = smooth_count(); }},
      {{"RAIN_EVAP_INPUT_CURVE", "PRECIP_EVAP_INPUT_CURVE", "RAIN_EVAP_CURVE", "PRECIP_EVAP_CURVE"},
       [](std::string_view) { rain_curve_card(W().RAINEVAP_CURVE_FILE); }},
      {{"RAIN_INPUT_CURVE", "PRECIPITATION_INPUT_CURVE", "RAIN_CURVE", "PRECIPITATION_CURVE"},
       [](std::string_view) { rain_curve_card(W().RAIN_CURVE_FILE); }},
      {{"EVAP_INPUT_CURVE", "EVAPORATION_INPUT_CURVE", "EVAP_CURVE", "EVAPORATION_CURVE"},
       [](std::string_view) { rain_curve_card(W().EVAP_CURVE_FILE); }},
      {{"RAIN_VALUE", "RAIN", "RAIN_CONSTANT", "PRECIPITATION_CONSTANT", "PRECIPITATION_VALUE"},
       [](std::string_view) {
         W().RAIN_RATE = units_value("m/hr", "m/hr");
         // Rain and evaporation share this switch; giving one rate leaves the other at what it
         // was, 0 by default.
         W().RAINEVAP_ON = true;
       }},
      {{"EVAPORATION_VALUE", "EVAPORATION", "EVAPORATION_CONSTANT"},
       [](std::string_view) {
         W().EVAP_RATE = units_value("m/hr", "m/hr");
         W().RAINEVAP_ON = true;
       }},
  };
  return table;
}

}  // namespace

void WIND_DEFAULTS() {
  // Assigns a fresh object in place, so references to wind_forcing stay valid while all settings,
  // arrays and open-file members return to their initial state.
  wind_forcing = WIND_FORCING{};
  met_stations.clear();
}

// A name not in the table sets found to false and changes nothing, so the caller can offer the
// card elsewhere. For a begin card the call returns only after the whole block has been read, with
// the control cursor moved on.
void WIND_CARDS(std::string_view card, bool& found) {
  const auto& table = met_card_table();
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const MetCard& c) { return matches(c.names, card); });
  found = it != table.end();
  if (!found) return;
  // Needs its name: an unnamed temporary would be destroyed at the semicolon and the handler would
  // run without a range. The row is looked up by the first name, so ATMOSPHERIC_PRESSURE is held
  // to the limits of AMBIENT_ATM_PRESSURE.
  const RANGE_OF_CARD range(it->names.front());
  it->apply(card);
}

}  // namespace vrx

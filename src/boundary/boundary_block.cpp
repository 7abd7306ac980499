// One BOUNDARY_BEGIN ... BOUNDARY_END block: its sub-blocks fill one set of
// block settings, the block's kind is decided from what they chose, invalid
// combinations stop the run, and one boundary record is appended (nested
// boundaries also find or append the record of their parent simulation).
#include <algorithm>
#include <string>

#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/run_files.h"
#include "boundary/boundary.h"
#include "boundary/boundary_internal.h"

namespace vrx {

namespace {

// Cards of the block are matched against a name table and each one either sets a field or hands
// over to a sub-block reader, all writing to the same BOUND_BLOCK_SETTINGS. Because sub-blocks may
// come in varying order, the final kind and the checks wait until the end card. A nested boundary
// then gets its parent record first, since its own record stores that record's number. Last,
// append_record copies the settings into a new record at the end of the array for that kind in
// bnd.
enum class BlockCard {
  Name, Cellstring, Nodestring, Flux, Wse, Vel, Tidal, Harmonic, Station, Parent, Database,
  Salinity
};
struct BlockAlias {
  std::string_view name;
  BlockCard action;
};
// Spellings are matched exactly, so an alias needs only a row here. A new BlockCard value also
// needs a case in BOUND_BLOCK_READ, where the default branch passes over it without a message.
constexpr BlockAlias kBlockCards[] = {
    {"NAME", BlockCard::Name},
    {"CELLSTRING", BlockCard::Cellstring},
    {"NODESTRING", BlockCard::Nodestring},
    {"FLUX_BEGIN", BlockCard::Flux},
    {"FLUX_BOUNDARY_BEGIN", BlockCard::Flux},
    {"WSE_BEGIN", BlockCard::Wse},
    {"WSE_BOUNDARY_BEGIN", BlockCard::Wse},
    {"WSE_FORCING_BEGIN", BlockCard::Wse},
    {"VEL_BEGIN", BlockCard::Vel},
    {"TIDAL_CONSTITUENTS_BEGIN", BlockCard::Tidal},
    {"TIDAL_BEGIN", BlockCard::Tidal},
    {"HARMONIC_CONSTITUENTS_BEGIN", BlockCard::Harmonic},
    {"HARMONIC_BEGIN", BlockCard::Harmonic},
    {"TIDAL_STATION_BEGIN", BlockCard::Station},
    {"STATION_BEGIN", BlockCard::Station},
    {"PARENT_BEGIN", BlockCard::Parent},
    {"PARENT_SIMULATION_BEGIN", BlockCard::Parent},
    {"TIDAL_DATABASE_BEGIN", BlockCard::Database},
    {"DATABASE_BEGIN", BlockCard::Database},
    {"SALINITY_BLOCK", BlockCard::Salinity},
    {"SALT_BLOCK", BlockCard::Salinity},
    {"SAL_BLOCK", BlockCard::Salinity},
};

// The diagnostic series file of a nested boundary: the name given, or
// "Nest_bnd_<what><id>.tsd"; a relative name lies in the control file's
// folder.
std::string nest_output_file(const std::string& given, std::string_view what, int idnum) {
  // For example, no name, "wse" and ID 3 give "Nest_bnd_wse3.tsd".
  const std::string f = given.empty() ? "Nest_bnd_" + std::string(what) + std::to_string(idnum) + ".tsd" : given;
  return file_in_folder(run_files.flow_path, f);
}

// A relative name lies in the control file's folder.
void beside_control_file(std::string& f) { f = file_in_folder(run_files.flow_path, f); }

// R is a record type built on BND_HEAD. Only the reference to the cell string is set; the cells
// and faces stay empty for the initialisation.
template <class R>
void copy_head(R& r, const BOUND_BLOCK_SETTINGS& s) {
  r.idnum = s.idnum;
  r.idtype = s.idtype;
  r.bidfile = s.bidfile;
  r.bidpath = s.bidpath;
}

// The head and the per-cell water-level series of the two per-cell kinds; a
// series without a file of its own is read from the boundary-ID file.
template <class R>
void copy_cell_wse(R& r, const BOUND_BLOCK_SETTINGS& s) {
  copy_head(r, s);
  // File and path are both chosen by whether wsefile is empty, so they come from the same source;
  // a path given without a file is not used.
  r.wsefile = s.wsefile.empty() ? s.bidfile : s.wsefile;
  r.wsepath = s.wsefile.empty() ? s.bidpath : s.wsepath;
  r.nti = s.nti;
  r.ntsi = s.ntsi;
  r.ntsw = s.ntsw;
  r.nssi = s.nssi;
  r.nssw = s.nssw;
  r.wseoffset = s.wseoffset;
}

// Returns the number, from 1, of the parent record for this grid file. The file check runs first
// because it fills in a missing grid name: a block that names only the control file can then match
// a record made from the grid name.
int parent_record(BOUND_BLOCK_SETTINGS& s) {
  BOUND_PARENT_FILES_CHECK(s.gridfile, s.ctlfile);
  int ip = 0;
  for (int i = 1; i <= bnd.nbcparent() && ip == 0; ++i)
    if (rec(bnd.bcparent, i).gridfile == s.gridfile) ip = i;
  if (ip == 0) {
    BOUND_PARENT_ADD();
    ip = bnd.nbcparent();
  }
  BC_PARENT_TYPE& p = rec(bnd.bcparent, ip);
  p.ctlfile = s.ctlfile;
  p.gridfile = s.gridfile;
  p.proj = s.pproj;
  p.startday = s.startday;
  p.starthrs = s.starthrs;
  p.wsefile = s.pwsefile;
  p.wsepath = s.pwsepath;
  // The orders are only ever raised, because several nested boundaries may share this parent:
  // orders 3 and then 2 leave 3. The plain assignments above take the values of the latest block.
  p.nti = std::max(p.nti, s.nti);
  // Needs the final kind. A boundary without velocities leaves these fields alone, so it cannot
  // switch off the velocities another boundary asked of the same parent.
  if (s.kind == BND_NESTWSEVEL) {
    p.usevel = true;
    p.ntivel = std::max(p.ntivel, s.ntivel);
    p.velfile = s.pvelfile;
    p.velpath = s.pvelpath;
  }
  return ip;
}

// Expects a settled kind and, for the nested kinds, a valid iparent. Each case appends first and
// then takes back(), a reference that holds only until the next append to that array. Fields not
// copied keep the defaults of the record.
void append_record(BOUND_BLOCK_SETTINGS& s, int iparent, std::size_t begin_line) {
  switch (s.kind) {
    case BND_FLUX: {
      BOUND_FLUX_ADD();
      BC_FLUX_TYPE& r = bnd.bcflux.back();
      copy_head(r, s);
      r.iqtype = s.iqtype;
      // A constant flow takes no file, so qfile stays empty; the other types read their curve from
      // qfile or, without one, from the boundary-ID file.
      if (s.iqtype == 1) {
        r.qconst = s.qconst;
      } else {
        r.qfile = s.qfile.empty() ? s.bidfile : s.qfile;
        r.qpath = s.qfile.empty() ? s.bidpath : s.qpath;
      }
      r.angle = s.qangle;
      r.conv = s.conv;
      r.iunits = s.iunits;
      r.nti = s.qnti;
      r.ntsi = s.qntsi;
      r.ntsw = s.qntsw;
      r.cardangle = s.cardangle;
      break;
    }
    case BND_TIDAL: {
      BOUND_TIDAL_ADD();
      BC_TIDAL_TYPE& r = bnd.bctidal.back();
      copy_head(r, s);
      r.angle = s.angle;
      r.wseoffset = s.wseoffset;
      r.ntc = s.ntc;
      r.wsecorr = s.wsecorr;
      r.station = s.station;
      r.dwsex = s.dwsex;  // a tidal block's gradients reach its record
      r.dwsey = s.dwsey;
      r.cardangle = s.cardangle;
      // Without constituents the arrays stay empty and tidecorr keeps the record's default, true.
      if (s.ntc > 0) {
        // Harmonics have no names, nodal factors or arguments, whatever a
        // WSE_CONSTITUENTS word said.
        r.tidecorr = s.tidecorr && !s.harmonic_lists;
        r.amp = s.amp;
        r.phase = s.phase;
        r.speed = s.speed;
        if (r.tidecorr) {
          r.fnodal = s.fnodal;
          r.eqarg = s.eqarg;
          r.names = s.names;
        }
      }
      break;
    }
    case BND_WSE: {
      BOUND_WSE_ADD();
      BC_WSE_TYPE& r = bnd.bcwse.back();
      copy_head(r, s);
      r.wseconst = s.wseconst;
      // Copied as given, without the fallback to the boundary-ID file that copy_cell_wse makes, so
      // an empty name stays empty in the record.
      r.wsefile = s.wsefile;
      r.wsepath = s.wsepath;
      r.dwsex = s.dwsex;
      r.dwsey = s.dwsey;
      r.wseoffset = s.wseoffset;
      r.interpmethod = s.interpmethod;
      r.nti = s.nti;
      r.ntsi = s.ntsi;
      r.ntsw = s.ntsw;
      r.wsecorr = s.wsecorr;
      r.cardangle = s.cardangle;
      break;
    }
    case BND_MULTIWSE: {
      BOUND_MULTIWSE_ADD();
      BC_MULTIWSE_TYPE& r = bnd.bcmultiwse.back();
      copy_cell_wse(r, s);
      break;
    }
    case BND_MULTIWSEVEL: {
      BOUND_MULTIWSEVEL_ADD();
      BC_MULTIWSEVEL_TYPE& r = bnd.bcmultiwsevel.back();
      copy_cell_wse(r, s);
      // Velocities fall back on their own, so levels may come from a separate file while
      // velocities are read from the boundary-ID file.
      r.velfile = s.velfile.empty() ? s.bidfile : s.velfile;
      r.velpath = s.velfile.empty() ? s.bidpath : s.velpath;
      r.ntsivel = s.ntsivel;
      r.ntswvel = s.ntswvel;
      r.nssivel = s.nssivel;
      r.nsswvel = s.nsswvel;
      break;
    }
    case BND_NESTWSE: {
      BOUND_NESTWSE_ADD();
      BC_NESTWSE_TYPE& r = bnd.bcnestwse.back();
      copy_head(r, s);
      r.wseoffset = s.wseoffset;
      r.nti = s.nti;
      r.wseout = s.wseout;
      // For a nested boundary s.wsefile names the output series; the file that supplies the levels
      // is pwsefile, held by the parent record.
      if (r.wseout) r.wseoutfile = nest_output_file(s.wsefile, "wse", s.idnum);
      r.iparent = iparent;
      break;
    }
    case BND_NESTWSEVEL: {
      BOUND_NESTWSEVEL_ADD();
      BC_NESTWSEVEL_TYPE& r = bnd.bcnestwsevel.back();
      copy_head(r, s);
      r.wseoffset = s.wseoffset;
      r.nti = s.nti;
      r.ntivel = s.ntivel;
      r.wseout = s.wseout;
      r.velout = s.velout;
      if (r.wseout) r.wseoutfile = nest_output_file(s.wsefile, "wse", s.idnum);
      if (r.velout) r.veloutfile = nest_output_file(s.velfile, "vel", s.idnum);
      r.iparent = iparent;
      break;
    }
    case BND_TDBWSE: {
      BOUND_TDBWSE_ADD();
      BC_TDBWSE_TYPE& r = bnd.bctdbwse.back();
      copy_head(r, s);
      r.dbname = s.dbname;
      r.dbpath = s.dbpath;
      r.wseoffset = s.wseoffset;
      r.ncon = s.ncon;
      if (s.ncon > 0) r.conname = s.conname;
      r.proj = s.dbproj;
      r.wseout = s.wseout;
      r.wsecorr = s.wsecorr;
      r.nssi = s.dbnssi;
      r.nssw = s.dbnssw;
      break;
    }
    case BND_TDBWSEVEL: {
      BOUND_TDBWSEVEL_ADD();
      BC_TDBWSEVEL_TYPE& r = bnd.bctdbwsevel.back();
      copy_head(r, s);
      r.dbname = s.dbname;
      r.dbpath = s.dbpath;
      r.wseoffset = s.wseoffset;
      r.ncon = s.ncon;
      if (s.ncon > 0) r.conname = s.conname;
      r.proj = s.dbproj;
      r.wseout = s.wseout;
      r.velout = s.velout;
      r.wsecorr = s.wsecorr;
      r.nssi = s.dbnssi;
      r.nssw = s.dbnssw;
      break;
    }
    // Kinds without a case, such as 0, end here: no record is appended and the run goes on.
    default:
      DIAG_WARNING("Boundary block ignored: no forcing specified",
                   "  Block begins at line " + std::to_string(begin_line));
  }
}

}  // namespace

void BOUND_BLOCK_READ() {
  BOUND_BLOCK_SETTINGS s;
  // Set before any card is read, because the projections are copied to the records whether or not
  // a sub-block gave one.
  PROJ_DEFAULT(s.pproj);
  PROJ_DEFAULT(s.dbproj);
  const CARD_BLOCK b = bnd_block_start("BOUNDARY_BEGIN", {"BOUNDARY_END", "END"}, false);
  const std::string where = "  Block begins at line " + std::to_string(b.begin_line);
  // The kind the water-level sub-block chose and the lines of the
  // water-level and constituent sub-blocks: a series or value and a tide at
  // one boundary cannot both hold.
  int wse_kind = 0;
  std::size_t wse_line = 0, tide_line = 0;
  std::string name;
  while (card_block_next(b, name)) {
    const BlockAlias* a = std::find_if(std::begin(kBlockCards), std::end(kBlockCards),
                                       [&](const BlockAlias& c) { return c.name == name; });
    if (a == std::end(kBlockCards)) {
      CARD_BLOCK_UNKNOWN(b, name);
      continue;
    }
    switch (a->action) {
      case BlockCard::Name:
        // The value is optional: without this test bnd_card_word would stop the run on a bare NAME
        // card.
        if (bnd_card_has(1)) s.bname = bnd_card_word(1);
        break;
      case BlockCard::Cellstring:
      case BlockCard::Nodestring:
        BOUND_ID_FILE_READ(run_files.flow_path, s.bidfile, s.bidpath, s.idnum);
        s.idtype = a->action == BlockCard::Cellstring ? 1 : 2;
        break;
      case BlockCard::Flux:
        BOUND_FLUX_BLOCK(s);
        // Replaces whatever kind an earlier sub-block chose; the fluxblock flag is what lets the
        // check after the loop still see the mix.
        s.kind = BND_FLUX;
        s.fluxblock = true;
        break;
      case BlockCard::Wse:
        // Taken before the sub-block is read, as reading it moves the current line on.
        wse_line = card_line_number();
        BOUND_WSE_BLOCK(s);
        // Kept apart from s.kind, which later sub-blocks can overwrite before the tide check.
        wse_kind = s.kind;
        s.wseblock = true;
        break;
      case BlockCard::Vel:
        BOUND_VEL_BLOCK(s);
        s.velblock = true;
        break;
      case BlockCard::Tidal:
        tide_line = card_line_number();
        BOUND_TIDAL_BLOCK(s);
        s.tidecorr = true;
        break;
      case BlockCard::Harmonic:
        tide_line = card_line_number();
        BOUND_HARMONIC_BLOCK(s);
        // Set after the reader returns, so the last constituent sub-block decides.
        s.tidecorr = false;
        break;
      case BlockCard::Station:
        tide_line = card_line_number();
        BOUND_STATION_BLOCK(s);
        s.tidecorr = true;
        break;
      case BlockCard::Parent:
        // A parent block that comes first claims the nested kind provisionally; whether velocities
        // belong to it is settled after the loop.
        if (s.kind == 0) s.kind = BND_NESTWSE;
        if (s.kind != BND_NESTWSE && s.kind != BND_NESTWSEVEL)
          DIAG_ERROR("Found conflicing boundary specifications",
                     "  Parent block definition conflicts with the boundary type", card_where());
        BOUND_PARENT_BLOCK(s);
        s.parentblock = true;
        break;
      case BlockCard::Database:
        BOUND_DATABASE_BLOCK(s);
        s.dbblock = true;
        break;
      default:
        break;  // salinity blocks of a boundary are read by the salinity model
    }
  }

  if (s.bidfile.empty())
    DIAG_ERROR("Missing Boundary ID file", where, "  Control file: " + control.path);
  // The flags are tested because s.kind remembers only the latest choice.
  if (s.fluxblock && (s.wseblock || s.velblock))
    DIAG_ERROR("Invalid boundary definition", "  Cannot specify both flux and wse/vel conditions",
               "  at the same boundary", where);
  // A wse_kind of 3 with a tidal sub-block stops the run, while 2 passes, since the level is then
  // the tide itself.
  if (tide_line > 0 && wse_kind != 0 && wse_kind != BND_TIDAL)
    DIAG_ERROR("Invalid boundary definition",
               "  The water-level sub-block (line " + std::to_string(wse_line) +
                   ") gives the level by its own cards, and a constituent sub-block (line " +
                   std::to_string(tide_line) + ") gives a tide,",
               "  at the same boundary: give one of them (WSE_CONSTITUENTS selects the constituents)", where,
               "  Control file: " + control.path);
  // Per-cell water levels and velocities make one boundary whichever
  // sub-block came first.
  if (s.velblock && s.kind == BND_MULTIWSE) s.kind = BND_MULTIWSEVEL;
  int iparent = 0;
  if (s.parentblock) {
    if (!s.wseblock) DIAG_WARNING("WSE block not specified for nested BC", where);
    // Must precede parent_record, which tests the kind to decide whether the parent's velocities
    // are needed.
    s.kind = s.velblock ? BND_NESTWSEVEL : BND_NESTWSE;
    iparent = parent_record(s);
  }
  if (s.dbblock) {
    if (!s.wseblock) DIAG_WARNING("WSE block not specified for tidal database BC", where);
    // Chosen here from velblock, so the database and velocity sub-blocks may come in either order.
    s.kind = s.velblock ? BND_TDBWSEVEL : BND_TDBWSE;
  }
  // Parent numbers start at 1, so 0 means that no parent block was read although a nested kind was
  // chosen.
  if ((s.kind == BND_NESTWSE || s.kind == BND_NESTWSEVEL) && iparent == 0)
    DIAG_ERROR("Nested boundary requires a parent simulation block", where,
               "  Control file: " + control.path);
  // Only these two cases of append_record copy dwsex and dwsey.
  if (s.gradients_given && s.kind != BND_TIDAL && s.kind != BND_WSE)
    DIAG_WARNING("Water level gradients are not used by this kind of boundary", where);
  append_record(s, iparent, b.begin_line);
}

// Both names are changed in place. At least one must be given; the other is derived from it, and
// on return both name existing files.
void BOUND_PARENT_FILES_CHECK(std::string& grid, std::string& control_name) {
  if (grid.empty() && control_name.empty())
    DIAG_ERROR("Must specify at the parent grid or control file");
  // The tests for an empty name below rely on this step leaving an empty name empty.
  beside_control_file(grid);
  beside_control_file(control_name);
  std::string dir, base, ext;
  if (grid.empty()) {
    FILE_SPLIT_PATH(control_name, dir, base, ext);
    // rfind(text, 0) == 0 tests how the extension begins, so "ctl" and "ctl2" both match.
    const bool adcirc = ext.rfind("15", 0) == 0 || ext.rfind("ctl", 0) == 0;
    const bool native = ext.rfind("vxcards", 0) == 0;
    if (!adcirc && !native) DIAG_ERROR("Invalid Parent Control File Name: ", control_name);
    // A control file named but missing is reported as itself, before a
    // grid name is made from it.
    if (!file_exists(control_name))
      DIAG_ERROR("Could not find Parent Control File:", control_name, file_open_problem(control_name),
                 card_where());
    // "coarse.15" gives "coarse.14", or "coarse.grd" if that is missing; "coarse.vxcards" gives
    // "coarse_grid.h5".
    grid = adcirc ? dir + base + ".14" : dir + base + "_grid.h5";
    if (!file_exists(grid) && adcirc) grid = dir + base + ".grd";
  }
  if (!file_exists(grid)) DIAG_ERROR("Could not find Parent Grid File:", grid, file_open_problem(grid), card_where());
  if (control_name.empty()) {
    FILE_SPLIT_PATH(grid, dir, base, ext);
    const bool adcirc = ext.rfind("14", 0) == 0 || ext.rfind("grd", 0) == 0;
    if (adcirc) control_name = dir + base + ".15";
    else if (ext.rfind("h5", 0) == 0) control_name = dir + base + ".vxcards";
    else DIAG_ERROR("Invalid Parent Grid File Name", grid);
    // "coarse.14" first gives "coarse.15"; "coarse.ctl" is tried only when that does not exist.
    if (!file_exists(control_name) && adcirc) control_name = dir + base + ".ctl";
  }
  // Covers a control name given together with a grid, or one just derived, neither of which was
  // tested above.
  if (!file_exists(control_name))
    DIAG_ERROR("Could not find Parent Control File:", control_name, file_open_problem(control_name), card_where());
}

}  // namespace vrx

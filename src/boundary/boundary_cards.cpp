// The boundary cards of the card chain: velocity damping, BOUNDARY_BEGIN
// blocks, and the older single-line cell-string cards with their constituent
// and harmonic blocks.
//
// The older tidal cards pair a cell-string card with a constituent block in
// either order through two flags: Tread (a cell string waits for its
// constituents) and Tide_read (constituents wait for their cell string). Card
// then block, or block then card, make one tidal record; two blocks in a row
// make two records, and only the second gets the next cell string.
#include <algorithm>
#include <string>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "boundary/boundary.h"
#include "boundary/boundary_internal.h"
#include "boundary/tidal_constituents.h"

namespace vrx {

namespace {

void id_read_into(BND_HEAD& r) {
  BOUND_ID_FILE_READ(run_files.flow_path, r.bidfile, r.bidpath, r.idnum);
  r.idtype = 1;
}

void tidal_cellstring(bool harmonic) {
  if (!bnd.Tide_read) BOUND_TIDAL_ADD();
  BC_TIDAL_TYPE& t = bnd.bctidal.back();
  id_read_into(t);
  if (harmonic) t.tidecorr = false;
  bnd.Tread = !bnd.Tide_read;
  bnd.Tide_read = false;
}

// A constituent of an older constituent block by table position; a
// constituent named twice replaces its earlier entry (it would double its tide).
struct NamedEntry {
  int table_pos;
  float amp, phase;
};

enum class Card {
  Damping, Block, Flux, Tidal, TidalBlock, EndLine, Harmonic, HarmonicBlock, Corrections, Wse,
  MultiWse, MultiWseVel, CrossShore
};
struct CardAlias {
  std::string_view name;
  Card action;
};
constexpr CardAlias kCards[] = {
    {"BOUNDARY_VELOCITY_DAMPING", Card::Damping},
    {"VELOCITY_DAMPING", Card::Damping},
    {"BOUNDARY_BEGIN", Card::Block},
    {"QDRIVER_CELLSTRING", Card::Flux},
    {"TIDAL_CELLSTRING", Card::Tidal},
    {"TIDAL_CONSTITUENTS_BEGIN", Card::TidalBlock},
    // End lines the older blocks leave to the card loop.
    {"TIDAL_CONSTITUENTS_END", Card::EndLine},
    {"END", Card::EndLine},
    {"HARMONIC_END", Card::EndLine},
    {"HARMONICS_END", Card::EndLine},
    {"HARMONIC_COMPONENTS_END", Card::EndLine},
    {"HARMONIC_CELLSTRING", Card::Harmonic},
    {"HARMONIC_BEGIN", Card::HarmonicBlock},
    {"HARMONICS_BEGIN", Card::HarmonicBlock},
    {"HARMONIC_COMPONENTS_BEGIN", Card::HarmonicBlock},
    {"TIDAL_CORRECTIONS", Card::Corrections},
    {"HDRIVER_CELLSTRING", Card::Wse},
    {"MULTI_HDRIVER_CELLSTRING", Card::MultiWse},
    {"MULTI_VDRIVER_CELLSTRING", Card::MultiWseVel},
    {"MULTI_HVDRIVER_CELLSTRING", Card::MultiWseVel},
    {"CROSS-SHORE_CELLSTRING", Card::CrossShore},
    {"CROSS_SHORE_CELLSTRING", Card::CrossShore},
};

}  // namespace

void BOUND_CARDS(std::string_view card, bool& found) {
  const CardAlias* a = std::find_if(std::begin(kCards), std::end(kCards),
                                    [&](const CardAlias& c) { return c.name == card; });
  found = a != std::end(kCards);
  if (!found) return;
  switch (a->action) {
    case Card::Damping:
      bnd.veldamp = std::min(std::max(bnd_card_float(1), 0.0f), 100.0f);
      break;
    case Card::Block:
      BOUND_BLOCK_READ();
      break;
    case Card::Flux: {
      BOUND_FLUX_ADD();
      BC_FLUX_TYPE& r = bnd.bcflux.back();
      id_read_into(r);
      r.qfile = r.bidfile;  // the flow curve lies in the boundary-ID file
      r.qpath = r.bidpath;
      break;
    }
    case Card::Tidal:
    case Card::Harmonic:
      tidal_cellstring(a->action == Card::Harmonic);
      break;
    case Card::TidalBlock:
    case Card::HarmonicBlock:
      bnd.Tide_read = true;
      if (a->action == Card::TidalBlock) BOUND_TIDAL_CARDS();
      else BOUND_HARMONIC_CARDS();
      if (bnd.Tread) bnd.Tread = bnd.Tide_read = false;
      break;
    case Card::EndLine:
      break;
    case Card::Corrections: {
      if (bnd.bctidal.empty())
        DIAG_ERROR("TIDAL_CORRECTIONS found before any tidal boundary", card_where());
      int status = 0;
      CARD_ONOFF(bnd.bctidal.back().tidecorr, status);
      break;
    }
    case Card::Wse: {
      BOUND_WSE_ADD();
      BC_WSE_TYPE& r = bnd.bcwse.back();
      id_read_into(r);
      r.wsefile = r.bidfile;
      r.wsepath = r.bidpath;
      break;
    }
    case Card::MultiWse: {
      BOUND_MULTIWSE_ADD();
      BC_MULTIWSE_TYPE& r = bnd.bcmultiwse.back();
      id_read_into(r);
      r.wsefile = r.bidfile;
      r.wsepath = r.bidpath;
      break;
    }
    case Card::MultiWseVel: {
      BOUND_MULTIWSEVEL_ADD();
      BC_MULTIWSEVEL_TYPE& r = bnd.bcmultiwsevel.back();
      id_read_into(r);
      r.wsefile = r.velfile = r.bidfile;
      r.wsepath = r.velpath = r.bidpath;
      break;
    }
    case Card::CrossShore:
      BOUND_XSHORE_ADD();
      id_read_into(bnd.bcxshore.back());
      break;
  }
}

// The lines after "TIDAL_CONSTITUENTS_BEGIN": one line per constituent, the
// constituent's name from the 19th character of the first item
// ("TIDAL_CONSTITUENT_M2 0.5 30.0"), then amplitude (m) and phase (deg).
void BOUND_TIDAL_CARDS() {
  const CARD_BLOCK b = bnd_block_start("TIDAL_CONSTITUENTS_BEGIN", {});
  std::vector<NamedEntry> list;
  std::string name;
  while (card_block_next(b, name)) {
    const std::string item = name.substr(0, 32);
    const std::string cname = item.size() > 18 ? item.substr(18, 6) : std::string();
    if (cname.rfind("_END", 0) == 0 || item == "END") {
      --control.cur;  // the end line is the card loop's
      break;
    }
    if (item.rfind("TIDAL_CONSTITUENT_", 0) != 0) {
      CARD_BLOCK_UNKNOWN(b, name);
      continue;
    }
    // A name not in the table would drop its tide without a word.
    const int k = tidal_constituent_index(cname);
    if (k == 0) DIAG_ERROR("Unknown tidal constituent: " + cname, card_line(), card_where());
    const float a = bnd_card_float(1), ph = bnd_card_float(2);
    bool replaced = false;
    for (auto& e : list) {
      if (e.table_pos != k) continue;
      DIAG_WARNING("Tidal constituent specified twice: " + cname,
                   "  The values of line " + std::to_string(card_line_number()) + " are used");
      e.amp = a;
      e.phase = ph;
      replaced = true;
    }
    if (!replaced) list.push_back({k, a, ph});
  }
  if (!bnd.Tread) BOUND_TIDAL_ADD();
  BC_TIDAL_TYPE& t = bnd.bctidal.back();
  const int n = static_cast<int>(list.size());
  t.ntc = n;
  t.amp.assign(n);
  t.speed.assign(n);
  t.phase.assign(n);
  t.fnodal.assign(n, 1.0f);  // the start year's values come with the initialisation
  t.eqarg.assign(n, 0.0f);
  t.names.assign(n);
  for (int i = 1; i <= n; ++i) {
    const NamedEntry& e = list[i - 1];
    t.amp(i) = e.amp;
    t.speed(i) = TIDAL_CONSTITUENT_TABLE[e.table_pos - 1].speed * BND_D2R;
    t.phase(i) = e.phase * BND_D2R;
    t.names(i) = std::string(TIDAL_CONSTITUENT_TABLE[e.table_pos - 1].name);
  }
  screen_line(free_line("Tidal Constituents read"));
}

// The lines after "HARMONIC_BEGIN": a label, then speed (deg/h), amplitude
// and phase (deg); a label beginning with "HARM" gives amplitude, phase and
// the speed in units of 180 deg/h.
void BOUND_HARMONIC_CARDS() {
  const CARD_BLOCK b = bnd_block_start("HARMONIC_BEGIN", {});
  std::vector<float> amp, phase, speed;
  std::string name;
  while (card_block_next(b, name)) {
    const std::string item = name.substr(0, 32);
    if (item == "HARMONIC_END" || item == "HARMONICS_END" || item == "HARMONIC_COMPONENTS_END" ||
        item == "END") {
      --control.cur;  // the end line is the card loop's
      break;
    }
    if (item.rfind("HARM", 0) == 0) {
      amp.push_back(bnd_card_float(1));
      phase.push_back(bnd_card_float(2));
      speed.push_back(bnd_card_float(3) * 180.0f);
    } else {
      speed.push_back(bnd_card_float(1));
      amp.push_back(bnd_card_float(2));
      phase.push_back(bnd_card_float(3));
    }
  }
  if (!bnd.Tread) BOUND_TIDAL_ADD();
  BC_TIDAL_TYPE& t = bnd.bctidal.back();
  const int n = static_cast<int>(amp.size());
  t.tidecorr = false;
  t.ntc = n;
  t.amp.assign(n);
  t.speed.assign(n);
  t.phase.assign(n);
  t.fnodal.clear();
  t.eqarg.clear();
  t.names.clear();
  for (int i = 1; i <= n; ++i) {
    t.amp(i) = amp[i - 1];
    t.speed(i) = speed[i - 1] * BND_D2R;
    t.phase(i) = phase[i - 1] * BND_D2R;
  }
  screen_line(free_line("Harmonic components read"));
}

}  // namespace vrx

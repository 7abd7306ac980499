// The card chain: the subsystems' entry points for the flow set-up, held as
// data. Each row names one subsystem's defaults routine, card reader,
// initialisation and settings summary (any of them may be absent); the row
// order is the order in which a card is offered to the readers, and each of
// the other three phases has its own order, given by a position in the row.
// A subsystem plugs in by providing the routines its row names.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrx {

using ChainEntry = void (*)();
using ChainCards = void (*)(std::string_view card, bool& found);
using ChainWhen = bool (*)();

struct CARD_CHAIN_ROW {
  const char* area;
  ChainCards cards;         // card reader (card-chain order = row order)
  ChainEntry defaults;      // "Setting Module Defaults"
  int defaults_order;
  ChainEntry init;          // "Initializing Modules"
  int init_order;
  ChainWhen init_when;      // null: always; else only when it returns true
  ChainEntry summary;       // settings summary
  int summary_order;
};

extern const std::array<CARD_CHAIN_ROW, 22> CARD_CHAIN;

enum class ChainPhase { Defaults, Init, Summary };
// The entries of one phase in their order (the init entries include those
// whose condition is currently false; CHAIN_INIT skips them).
std::vector<ChainEntry> chain_phase(ChainPhase phase);
// The card readers in the order a card is offered to them.
std::vector<ChainCards> chain_readers();

// The gradient operators' set-up step of the chain: both operators built for
// the wet flags of the flow initialisation's wet/dry pass.
void DER_SETUP_STEP();
// The dredging step of the chain: DREDGE_INIT, then the set-up report.
void DREDGE_SETUP_STEP();

void CHAIN_DEFAULTS();
// Offers a card to the readers in order; true when one of them owns it.
bool CHAIN_OFFER_CARD(std::string_view card);
void CHAIN_INIT();
void CHAIN_SUMMARIES();

// What the card loop met besides the cards it read. Lines count from 1.
struct CARD_LOOP_RECORD {
  std::map<std::string, std::size_t, std::less<>> taken_at;  // card -> the line whose value holds
  std::size_t end_line = 0;                                  // END_PARAMETERS (0: none)
  std::string path;                                          // the control file
};
inline CARD_LOOP_RECORD card_loop;

// The card loop: every card of the control file before END_PARAMETERS is
// offered to the readers. The input a user may have meant otherwise runs on
// with a warning naming its line: a card no reader owns (it is ignored), a
// card given twice (the later one holds), a boundary block on a cell string
// that a later block names again (the later block holds) and cards after
// END_PARAMETERS (they are not read).
void CHAIN_READ_CARDS();
// Once the start of the run is known (a hot start takes it from its file): a
// run that would end less than one time step after its start stops, naming
// DURATION_RUN and its line; a continued run says where it continues. A
// continued run that starts at its end (stopped after its last hot start,
// written at the end) takes no step and completes its records' closing
// lines.
void CHAIN_START_CHECK();
// At the end of the run: how many cards no reader owned, with their lines
// (those of blocks too: see CARD_UNKNOWN_RECORD).
void CHAIN_END_REPORT();

}  // namespace vrx

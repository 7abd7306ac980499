// The card chain: the subsystems' entry points for the flow set-up, held as
// data. Each row names one subsystem's defaults routine, card reader,
// initialisation and settings summary (any of them may be absent); the row
// order is the order in which a card is offered to the readers, and each of
// the other three phases has its own order, given by a position in the row.
// A subsystem plugs in by providing the routines its row names.
#pragma once
#include <array>
#include <string_view>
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

}  // namespace vrx

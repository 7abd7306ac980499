// The per-step drivers of the sediment formulas. Each visits the active cells
// 1..NCELLS (and every size class) in one static parallel loop, reading the
// flow state (flow/flow.h), the friction state (flow/friction.h), the wave
// fields through flow_hooks.wave_fields() and the sediment data sets
// (sed_data.h), and writes only its own rows, so results do not depend on
// the thread count. The formula, its form (waves from run mode 3 on) and the
// method are chosen once per call, outside the cell loop.
//
// Order in a sediment step: SED_HIDING, BEDSLOPECOR_DEY (bed-slope code 1),
// SED_CAPACITY, BEDSLOPECOR_BAILARD (code 2), ADAPTCOEF, SED_BTK; inside the
// coupling iterations BEDSLOPE; after the bed change SEDPERCENTILE.
#pragma once
#include "base/arrays.h"

namespace vrx {

// ---- hiding and exposure: varsigma (cell, class) ----------------------------
void HIDEXPEGIAZAROFF();
void HIDEXPPARKER();
void HIDEXPWU();
void HIDEXPASHIDAMICHIUE();
void HIDEXPHAYASHI();
// The law of HIDING_EXPOSURE_FORMULA; NONE (and any other code) resets the
// factor to 1, so the Dey correction acts once per step.
void SED_HIDING();

// ---- transport capacity: CtstarP, rsk (cell, class) ---------------------------
void SEDCAPAC_LUNDTOVA();  // also epsvk, Crefk and, with wave-induced transport, QwsP
void SEDCAPAC_VANRIJN();
void SEDCAPAC_WATANABE();
void SEDCAPAC_SOULSBY();
void SEDCAPAC_WU();
// The driver of TRANSPORT_FORMULA; a code outside 1..5 calls none.
void SED_CAPACITY();
// The hiding factors and potential capacities of the current state (the
// equilibrium start of a hot start without concentrations).
void SED_HOTSTART_CAPACITIES();

// ---- adaptation: alphat, and vLtot, vLbed, vLsus for total methods 5 and 6 ----
void ADAPTCOEF();
// Suspended-load length by ADAPTATION_METHOD_SUSPENDED from the settling
// velocities ws (cell).
void ADAPTLENSUS(const Array1<float>& ws);
// Bed-load length by ADAPTATION_METHOD_BED.
void ADAPTLENBED();

// ---- bed slope ----------------------------------------------------------------
void BEDSLOPECOR_DEY();      // varsigma times the Dey factor
void BEDSLOPECOR_BAILARD();  // CtstarP and rsk of a sloping bed
void BEDSLOPE();             // qbk and the bed-slope source Sb of every class

// ---- total-load correction: btk, bsk, ubk -------------------------------------
// The correction-factor table of the mode (1 exponential, else Rouse profile).
void BTK_TABLES_INIT(int mode);
void BTK_TABLES_FREE();
bool btk_table_ready();
// Bilinear lookups, saturating at the axis ends (x = z0/h; A = h ws / eps or
// the Rouse number).
float BTK_TABLE_EXP(float x, float A);
float BTK_TABLE_ROUSE(float x, float R);
// The table entry (i, j), 1-based (test access).
float btk_table_entry(int i, int j);
void BTKLOGEXP();
void BTKLOGROUSE();

// ---- bed -------------------------------------------------------------------------
// Thickness of the mixing layer, db(i, 1) of the active cells: a constant,
// or from the grain size and (run mode 3 on) the wave ripples. waves = false
// takes the no-wave form whatever the run mode (the set-up, before any wave
// field exists).
void MIXING_LAYER(bool waves = true);
// Hard-bottom elevations from HARDBOTTOM_DATASET (depths; -999 none): kept
// at or below the bed, the list of hard-bottom cells built.
void SED_HARDBOTTOM_INIT();
// Capacities of every class times 0.7 at the hard-bottom cells whose bed
// would end the step below the hard bottom. The step no longer calls it:
// the exchange with the bed takes no more than the thickness above the hard
// bottom (sed_conc.cpp), and the cut, made anew in every outer iteration,
// made the iterations swing and stop above their tolerance.
void SED_HARDBOTTOM_LIMIT();
// The bed and the bed change of every boundary cell copied to the ghost
// beyond its boundary face.
void SED_BOUND_BEDCOPY();

// ---- percentiles ----------------------------------------------------------------
// The grain diameter (m) per active cell below which `percentile` per cent of
// the mixing layer's material lies.
void SEDPERCENTILE(int percentile, Array1<float>& diameter);

}  // namespace vrx

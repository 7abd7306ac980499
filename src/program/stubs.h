// Services of the neighbouring areas that the flow set-up, the time loop and
// the solver-failure report call, declared here until each area provides
// them itself. Each area's stand-ins live in src/program/stubs_<area>.cpp
// (doing nothing, or as little as a flow run needs to go through its
// motions); an area plugs in by providing these functions and data, deleting
// its stub file and moving its part of this header into its own header.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/bound_eval.h"
#include "boundary/boundary.h"
#include "coupling/coupling.h"
#include "discretisation/discretisation.h"
#include "grid/grid.h"
#include "interp/interp.h"
#include "base/arrays.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "output/hotstart.h"
#include "output/output.h"
#include "output/stats.h"

namespace vrx {

// ---- hydrodynamics (src/flow) -------------------------------------------------
// The flow area (flow/flow.h, flow/friction.h, flow/flow_imp.h) owns the
// flow settings, clock and state, friction, wet/dry, eddy viscosity and the
// implicit step.
// Fills the flow area's hooks with the services of the areas above it (or
// their stand-ins).
void FLOW_HOOKS_INSTALL();

// ---- hydraulic structures (src/structures) ----------------------------------
void STRUCT_DEFAULTS();
void STRUCT_CARDS(std::string_view card, bool& found);
void STRUCT_INIT();
void STRUCT_SUMMARY();

// ---- output, statistics and hot start (src/output) ---------------------------
// The output area (output/output.h, output/hotstart.h) owns the output cards
// and XMDF solution files, point outputs, statistics, the hot-start file and
// the initial condition.
// Fills the output area's hooks with what this build computes.
void OUT_HOOKS_INSTALL();

// ---- flow-wave coupling and surface roller (src/coupling) --------------------
// The coupling (coupling/coupling.h) owns the wave forcing, constant waves and
// the steering start-up; the surface roller is not built.
void ROLLER_DEFAULTS();
void ROLLER_CARDS(std::string_view card, bool& found);
void ROLLER_SUMMARY();

// ---- wind and atmospheric pressure (src/met) ---------------------------------
// The forcing switches and the per-cell wind and pressure (extent NCELLS_D).
struct WIND_FORCING {
  bool WIND_CURVE_ON = false, WIND_FIELD_ON = false, METSTA_WIND_ON = false;
  bool PRES_CURVE_ON = false, PRES_FIELD_ON = false;
  int MET_FILE_TYPE = 0;                   // 7: a file of wind stress and pressure
  float WIND_CONST_U = 0.0f, WIND_CONST_V = 0.0f;        // current wind of the curves, m/s
  float WIND_CONST_TAUX = 0.0f, WIND_CONST_TAUY = 0.0f;  // and its stress
  Array1<float> uwind, vwind;              // m/s at 10 m
  Array1<float> tauwindx, tauwindy;        // wind stress
  Array1<float> pressatm, dpatmx, dpatmy;  // Pa, Pa/m
};
inline WIND_FORCING wind_forcing;

void WIND_DEFAULTS();
void WIND_CARDS(std::string_view card, bool& found);
void WIND_INIT();
void WIND_SUMMARY();

// ---- sediment transport (src/sediment) ----------------------------------------
struct SED_PARAMS {
  bool sedtrans = false;    // sediment transport on
  int SED_TRAN_FORMULATION = 1;  // transport model: 1 NET, 3 EXNER
  int nsed = 0;             // size classes
  bool singlesize = false;  // one size class
  int nlay = 0;             // bed layers (1 is the mixing layer)
  float dbmix = 0.01f;      // mixing-layer thickness, m
  float dbmax = 0.5f;       // largest bed-layer thickness, m
  // The grain-size percentiles (5, 10, 16, 20, 30, 35, 40, 50, 65, 75, 84,
  // 90, 95) and whether each is in use.
  static constexpr std::array<int, 13> pcents = {5, 10, 16, 20, 30, 35, 40, 50, 65, 75, 84, 90, 95};
  std::array<bool, 13> pcents_used{};
  int layer1_input = 0;     // composition input of the first bed layer (2: D16_D50_D84)
  float layer1_sigma = -999.0f;  // geometric standard deviation of the first bed layer (unset -999)
};
inline SED_PARAMS sed_params;

struct SED_CLASS_DATA {
  Array1<float> wsfall;      // fall velocity per class
  Array1<float> diam;        // characteristic diameter per class, m (geometric mean of its bounds)
  Array1<float> bounds;      // class bounds, m (nsed + 1, increasing)
  Array1<float> logdiamlim;  // natural logarithms of the class bounds (nsed + 1)
};
inline SED_CLASS_DATA sed_class;

// Per cell alphat, dzb; per (cell, class) the two-index arrays; pbk per bed
// layer as (cell, class); db, db1 as (cell, layer).
struct SED_CELL_DATA {
  Array1<float> alphat, dzb;
  Array1<float> Ct, Ctstar, rs, qtx, qty, Ctres;  // totals over the classes
  Array1<float> d50;                              // median grain size of the mixing layer, m
  Array1<float> d90;                              // 90th-percentile grain size of the mixing layer, m
  Array1<float> zb1;                              // previous-level bed elevation
  Array1<float> vLsus, vLtot;                     // suspended- and total-load adaptation lengths, m
  Array2<float> Sb, varsigma, CtstarP, Ctkstar, btk, btk1, Ctk, Ctk1, dzbk, pbk1, rsk;
  Array2<float> bsk;                              // suspended-load correction factor (cell, class)
  std::vector<Array2<float>> pbk;
  Array2<float> db, db1;
};
inline SED_CELL_DATA sed_cell;

void SED_DEFAULTS();
void SED_CARDS(std::string_view card, bool& found);
void SED_INIT();
void SED_SUMMARY();
void SED_IMP();
// The grain diameter (m) per cell below which `percentile` per cent of the
// mixing layer's material lies.
void SEDPERCENTILE(int percentile, Array1<float>& diameter);
// The hiding factors and potential capacities of the current state (the
// equilibrium start of a hot start without concentrations).
void SED_HOTSTART_CAPACITIES();

// ---- salinity (src/salinity) ---------------------------------------------------
struct SALINITY_DATA {
  bool saltrans = false;  // salinity on
  Array1<float> sal;      // salinity of the cells, ppt (extent NCELLS_D)
};
inline SALINITY_DATA salinity;

void SAL_DEFAULTS();
void SAL_CARDS(std::string_view card, bool& found);
void SAL_INIT();
void SAL_SUMMARY();
void SAL_IMP();

}  // namespace vrx

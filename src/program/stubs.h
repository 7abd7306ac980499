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

#include "boundary/boundary.h"
#include "discretisation/discretisation.h"
#include "grid/grid.h"
#include "interp/interp.h"
#include "base/arrays.h"

namespace vrx {

// ---- interpolation and spatial discretisation --------------------------------
// The flow's skewness-correction switch as the flow initialisation leaves it
// by default: on where cell centres do not line up across faces (joint or
// polygonal cells). Used until the flow settings carry the card's value.
inline bool skewness_correction_default() {
  return grid_sizes.NCELLS_JOINT > 0 || grid_sizes.NCELLS_POLY > 0;
}

// ---- hydrodynamics (src/flow) -------------------------------------------------
struct FLOW_CLOCK {
  float HYDRO_TIMESTEP = 0;   // current time step, s
  double DT_CUR = 0;          // the same, 8-byte
  double DT_BASE = 0;         // base time step, s
  float DT_PREV = 0;          // time step of the previous step, s
  int DT_LEVEL = 0;           // time-step reduction level
  int STEPS_AT_DT = 0;        // steps since the time step last changed
  float TIME_START = 0;       // model time at the start of the run, s
  float TIME_SEC = 0;         // model time, s
  double TIME_SEC8 = 0;       // the same, 8-byte
  float TIME_HOURS = 0;       // model time, h
  float DURATION_RUN = 0;     // run length, h
  float TIME_END = 0;         // end time, s
  float DURATION_RAMP = 0;    // ramp length, h
  float RAMP_FACTOR = 0;      // 0..1
  int FLOW_STEP = 0;          // time-step counter
  int PROGRESS_INTERVAL = 20; // steps between progress reports
  int TIME_ORDER = 1;         // number of time levels (1 or 2)
  int FLOW_ITER = 0;          // current outer iteration
  int FLOW_STATUS = 1;        // convergence status of the last step (3: too slow)
};
inline FLOW_CLOCK flow_clock;

struct FLOW_SETTINGS {
  float gravity = 9.81f;
  float gravinv = 1.0f / 9.81f;
  bool WATER_PONDING = false;
  float IMPLICIT_WEIGHTING_FACTOR = 0.0f;
  float PRESSURE_TARGET_RESIDUAL = 0.005f;
};
inline FLOW_SETTINGS flow_settings;

// Cell arrays over the active and ghost cells; face arrays (NMAXFACES, NCELLS_D).
struct FLOW_STATE {
  Array1<int> iwet, iwet1;
  Array1<float> u, v, uv, u1, v1, p, pp, h, h1, su, sp, vis;
  Array1<float> dpx, dpy, dppx, dppy, dux, duy, dvx, dvy, us, vs;
  Array1<float> eta;  // water elevation: p/g where wet, -999 where dry
  Array2<float> flux, acoef, hk, visk;
};
inline FLOW_STATE flow;

struct FRICTION_STATE {
  Array1<float> cfrict, uelwc;
};
inline FRICTION_STATE fric;

void FLOW_DEFAULTS();
void FLOW_HYDRO_CARDS(std::string_view card, bool& found);
void FRIC_DEFAULTS();
void FRIC_CARDS(std::string_view card, bool& found);
void FLOW_INIT();
void FRIC_INIT();
void FLOW_SUMMARY();
void FRIC_SUMMARY();
void FLOW_WETDRY(int mode);
void FLOW_GRAD_INTERP();
void FLOW_CONVFLUX();
void FRIC_EVAL();
void FLOW_EDDYVIS();
void FLOW_IMP();
void FLOW_UPDATE();
void FLOW_DEALLOC();

// ---- boundary conditions (src/boundary) -------------------------------------
// The cards, records and summary are the boundary area's (boundary/boundary.h);
// the boundary initialisation and forcing are still stand-ins.
void BOUND_INIT();

// ---- hydraulic structures (src/structures) ----------------------------------
void STRUCT_DEFAULTS();
void STRUCT_CARDS(std::string_view card, bool& found);
void STRUCT_INIT();
void STRUCT_SUMMARY();

// ---- output, statistics and hot start (src/output) ---------------------------
struct HOTSTART_SETTINGS {
  bool coldstart = true;
  bool hs_output = false;
  std::string hs_file = "Hot_Start.h5";
  std::string ic_file = "Initial_Cond_File.h5";
  float last_output_time = -1.0f;  // h; output only after it
  bool flux_read = false;          // the initial condition held the face fluxes
};
inline HOTSTART_SETTINGS hotstart;

struct OUT_SETTINGS {
  bool obs_on = false;     // observation cells present
  bool savept_on = false;  // save points present
};
inline OUT_SETTINGS out_settings;

void HOTSTART_DEFAULTS();
void OUT_DEFAULTS();
void STAT_DEFAULTS();
void HOTSTART_CARDS(std::string_view card, bool& found);
void OUT_CARDS(std::string_view card, bool& found);
void STAT_CARDS(std::string_view card, bool& found);
void OUT_FILES_INIT();
void OBSCELL_INIT();
void SAVEPT_INIT();
void STAT_INIT();
void OUT_SUMMARY();
void STAT_SUMMARY();
void HOTSTART_SUMMARY();
void INITCOND_READ();
void HOTSTART_INIT();
void HOTSTART_WRITE();
void OUT_WRITE_STEP();
void STAT_UPDATE();
void SAVEPT_CLOSE();

// ---- flow-wave coupling and surface roller (src/coupling) --------------------
struct WAVE_FORCING {
  Array1<float> Whgt, Wper, Wlen, wavestrx, wavestry, wunitx, wunity, Worb, Worbrep;
};
inline WAVE_FORCING wave_forcing;

void ROLLER_DEFAULTS();
void WAVE_CONST_DEFAULTS();
void ROLLER_CARDS(std::string_view card, bool& found);
void WAVE_CONST_CARDS(std::string_view card, bool& found);
void ROLLER_SUMMARY();
void STEERING_INIT();
void WAVE_EVAL();

// ---- wind and atmospheric pressure (src/met) ---------------------------------
void WIND_DEFAULTS();
void WIND_CARDS(std::string_view card, bool& found);
void WIND_INIT();
void WIND_SUMMARY();

// ---- sediment transport (src/sediment) ----------------------------------------
struct SED_PARAMS {
  bool sedtrans = false;    // sediment transport on
  int nsed = 0;             // size classes
  bool singlesize = false;  // one size class
  int nlay = 0;             // bed layers (1 is the mixing layer)
};
inline SED_PARAMS sed_params;

struct SED_CLASS_DATA {
  Array1<float> wsfall;  // fall velocity per class
};
inline SED_CLASS_DATA sed_class;

// Per cell alphat, dzb; per (cell, class) the two-index arrays; pbk per bed
// layer as (cell, class); db, db1 as (cell, layer).
struct SED_CELL_DATA {
  Array1<float> alphat, dzb;
  Array2<float> Sb, varsigma, CtstarP, Ctkstar, btk, btk1, Ctk, Ctk1, dzbk, pbk1, rsk;
  std::vector<Array2<float>> pbk;
  Array2<float> db, db1;
};
inline SED_CELL_DATA sed_cell;

void SED_DEFAULTS();
void SED_CARDS(std::string_view card, bool& found);
void SED_INIT();
void SED_SUMMARY();
void SED_IMP();

// ---- salinity (src/salinity) ---------------------------------------------------
struct SALINITY_DATA {
  bool saltrans = false;  // salinity on
};
inline SALINITY_DATA salinity;

void SAL_DEFAULTS();
void SAL_CARDS(std::string_view card, bool& found);
void SAL_INIT();
void SAL_SUMMARY();
void SAL_IMP();

}  // namespace vrx

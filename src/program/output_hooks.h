// What the output area asks of the areas above it (sediment, salinity,
// waves, wind, dredging, the coupling): the services behind its hook table,
// which area_hooks.cpp fills with them.
#pragma once
#include <vector>

#include "base/arrays.h"
#include "coupling/coupling.h"
#include "output/hotstart.h"
#include "output/output.h"

namespace vrx {

// The run has a wave coupling whose state a hot-start file carries (inline
// waves or wave datasets), and that state as raw arrays of the file.
bool coupling_carries_state();
std::vector<OUT_RAW_ARRAY> coupling_raw(const std::vector<STEERING_RAW>& list);

// Values the output reads through its hooks after they return: the bed's
// rounding remainders in single precision, the pressure gradient of a
// pressure curve, and whether the bed was moving
// as the hot-start file stores it.
struct OUTPUT_HOOKS_DATA {
  Array1<float> bed_remainder;
  Array1<float> uniform_gradient;  // the zero gradient of a pressure curve
  int morph_active = 0;
};
inline OUTPUT_HOOKS_DATA output_hooks_data;

namespace output_hooks {

bool group_served(int k);
const Array1<float>* field(OutField f);
OUT_MET_SOURCES met_sources();
bool waves_inline();
bool roller_on();
const Array2<float>* class_field(OutClassField f);
OUT_SED_INFO sed_info();
const Array2<float>* layer_fractions(int layer);
OUT_HS_STATE hs_state();
bool percentile(int p, Array1<float>& d);
void sed_totals();
// The total-load correction of the starting flow for the levels before the
// first step (a start from a file without the stored sediment state).
void sed_start_correction();
std::vector<OUT_RAW_ARRAY> sed_carried();
std::vector<OUT_RAW_ARRAY> sed_balance_carried();
void sed_balance_anew();
void sed_carried_taken();
std::vector<OUT_RAW_ARRAY> coupling_carried();
std::vector<OUT_RAW_ARRAY> struct_carried();
std::vector<OUT_RAW_ARRAY> wave_bed_carried();

}  // namespace output_hooks

}  // namespace vrx

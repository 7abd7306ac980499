// The flow-wave coupling's services to the run: constant-wave cards, the
// start-up of the wave forcing, the coupled step and the wave fields that the
// flow model reads.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "coupling/steering.h"
#include "coupling/steering_arrays.h"
#include "coupling/wave_forcing.h"
#include "flow/flow.h"

namespace vrx {

void WAVE_CONST_DEFAULTS();
// Card-chain reader of the three constant-wave cards (nine names).
void WAVE_CONST_CARDS(std::string_view card, bool& found);
// Prints the constant-wave settings (screen and diagnostic file).
void WAVE_CONST_SUMMARY();
// Constant-wave fields on the flow cells: run mode 5, every WAVE_FORCING
// array over NCELLS_D, the direction in the flow grid's axes, then
// WAVE_CONST_ORBITAL.
void WAVE_CONST_FIELDS();
// Wave length and near-bed orbital velocities of the constant wave at every
// active cell from the flow state's depth and current.
void WAVE_CONST_ORBITAL();

// Brings the wave forcing into its first state once per run, after the
// initial condition or hot start has been read and the clock set from it.
// A continued run (steering.continued) sets up the grids and coefficients
// without a wave run or dataset read: its fields come from the hot-start
// file (STEERING_CARRIED_FIELDS). A hot start without them makes its first
// wave run at the start time, with the spectrum of that time.
void STEERING_INIT();

// One array of the coupling's run state, stored raw: exactly one of f and i
// points to its n values.
struct STEERING_RAW {
  std::string name;
  float* f = nullptr;
  int* i = nullptr;
  std::size_t n = 0;
};
// What a continued run needs to go on as the uninterrupted one: the wave
// run (or dataset record) counter and the clock of the last and next wave
// fields; and, once STEERING_INIT has sized them, the wave forcing on the
// flow cells with its last and next copies, and the surface roller's fields.
std::vector<STEERING_RAW> STEERING_CARRIED_CLOCK();
std::vector<STEERING_RAW> STEERING_CARRIED_FIELDS();
// The wave grid's bed as the coupling left it (a moving bed rewrites it).
std::vector<STEERING_RAW> STEERING_CARRIED_BED();
// The coupled step at every flow time step of a run with waves: a steering
// step (inline waves) or the next dataset record when due, then
// WAVE_BLEND_RAMP.
void WAVE_EVAL();
// The eight fields blended in time (wave_forcing): the field the flow
// reads and its copies at the last and at the next wave run (or dataset
// record), under the field's name. Every copy of the eight goes by this one
// list.
struct WAVE_BLENDED_FIELD {
  const char* name;
  Array1<float>* cur;
  Array1<float>* last;
  Array1<float>* next;
};
std::array<WAVE_BLENDED_FIELD, 8> wave_blended_fields();
// A new interval: the next copies become the last ones.
void WAVE_BLENDED_NEXT_TO_LAST();
// One record stands for both ends: the last copies become the next ones.
void WAVE_BLENDED_LAST_TO_NEXT();
// The fields the flow reads from the last and next copies at flow time t:
// the last copies up to the last steering time, the next ones from the next
// steering time, linear in time between (last copies with the temporal
// interpolation off); the direction back to unit length and its angle.
void WAVE_BLEND(float t);
// The roller's wave-grid energy to the flow cells (roller on).
void WAVE_ROLLER_TOFLOW();
// Ramp of the active cells: heights by sqrt(r) (0 below r = 1e-10),
// stresses by r, periods floored at 1 s; the roller field by r when it
// feeds the wave mass flux.
void WAVE_RAMP(float r);
// WAVE_BLEND, WAVE_ROLLER_TOFLOW and WAVE_RAMP at the flow clock's time.
void WAVE_BLEND_RAMP();
// The wave forcing at the flow's depth and wet cells, once per implicit
// step: height limited by the depth, no waves nor forcing at dry cells,
// wave length and near-bed orbital velocities, the wave mass-flux velocity
// (WAVE_FLUX) and the wet record (sediment transport on).
void WAVE_WETDRY();
// The divergence of the momentum flux of the waves' mass-flux velocity
// taken from the wave-grid forcing (WAVE_FLUX, after each wave run).
void WAVE_MASS_FLUX();
// Centre spans of the wave grid (wave_spans) from its cell centres.
void WAVE_SPANS();

// Wave-grid fields formed by the coupling itself (no step of a run calls
// them). Radiation stresses of the wave heights, directions and periods and
// the forcing as their negative divergence per unit density (one-sided at
// the grid's edges), into wg_strx, wg_stry.
void WAVE_RAD_STRESS();
// The energy flux's divergence raises the dissipation wg_diss to at least
// its magnitude at breaking cells (wg_brk); elsewhere it becomes 0.
void WAVE_DISSIPATION();
// Breaking dissipation of every active cell by the wave model's breaking
// formulas: D1 the dissipation, D2 the rate.
void WAVE_BREAK_DISS_CELLS(const Array1<float>& H, const Array1<float>& T, const Array1<float>& theta,
                           const Array1<float>& h, const Array1<float>& u, const Array1<float>& v,
                           Array1<float>& D1, Array1<float>& D2);
// Dispersion with a current (g 9.806): phase speed c, group speed cg,
// relative frequency sigma and wave number k of angular frequency omega in
// direction theta, depth h. A wave blocked by the current warns and takes
// 2.5 times the still-water wave number; a wave number that is not a
// number stops the run. Serial code only.
void wavenumber(float theta, float h, float u, float v, float omega, float& c, float& cg,
                float& sigma, float& k);

// Start-up of a run with inline wave runs, right after the first one: the
// cache names, the wave-grid geometry and depth, the arrays of both grids,
// and the bed rule corrected for runs without a moving bed.
void STEERING_SETUP();
// Every WAVE_FORCING array with its allocation value (periods and length 1,
// Wwet 1, the rest 0) and the wave-to-flow stencil arrays.
void STEERING_ALLOC_FLOW();
void STEERING_ALLOC_WAVE();
void STEERING_ALLOC_TOWAVE();
// Releases the wave grid's geometry once the coefficients exist.
void STEERING_FREE();

// The XMDF file a wave dataset is read from: the file its card names
// (relative to the control file's folder) when that holds the dataset's
// path, else the flow grid's file when that holds it, else the named file.
std::string WAVE_DATASET_SOURCE(const std::string& file, const std::string& path);
// Start-up from wave datasets: the first two records to the last and next
// copies, the first (ramped) to the fields the flow reads.
void WAVE_DATASETS_START();
// The next record of the wave datasets when the flow has reached the next
// dataset time: next copies to last, the record read, converted and
// smoothed. Past the last record the last one holds, with one warning.
void WAVE_DATASETS_NEXT();

// Mean water level of the water-level boundaries' middle cells at `time`
// (s of model time), ramped like the boundary forcing; 0 without any.
float WAVE_TIDE_LEVEL(float time);

// The still water the wave grid stands in where the flow gives it no level
// (held above the reference height): the mean level of the flow's wet cells
// (iwet, or without it the cells deeper than the drying depth), which a case
// raised above its datum gives alike; `none` without a wet cell. The first
// wave run stands in it, and so do the wave cells a wave run takes no flow
// level for.
float STEERING_STILL_LEVEL(const Array1<int>* wet_flags, float none);

// Flow state to the wave grid and into the wave model before a wave run:
// bed, water level and current by the steering rules; cells whose stencil
// holds no wet flow cell are dry for the wave model.
void SETWAVE();
// The wave model's results to the next wave forcing on the flow cells, by
// way of the wave grid (breaking mask, smoothing) and the wave-to-flow
// stencil, turned into the flow grid's axes.
void GETWAVE();
// Two components smoothed alike (SMOOTH_WAVEGRID_SCAL, method 0).
void SMOOTH_WAVEGRID_VEC(Array2<float>& fx, Array2<float>& fy, int npass);

// Interpolation coefficients between the grids, read from their cache when
// it was made for the same grids and distance, else built and saved. They
// need the wave grid in STEERING_DATA and steering_wave (wg_dx, wg_dy,
// wg_xc, wg_yc) and the flow grid's geometry. A missing extrapolation
// distance gets its default first.
void STEERING_INTPCOEF_FLWAV();
void STEERING_INTPCOEF_WAVFL();

// Transfers with the stored coefficients, fill value -999: wave-grid fields
// (WAVE_NX, WAVE_NY) to the flow cells (outside the wave grid: the edge value
// times the taper), and flow fields to the wave grid with the outside rule
// `rule` (0 keep, 1 taper, 2 blend, 3 copy; wet cells only).
void WAVE_TOFLOW_SCAL(const Array2<float>& wave_field, Array1<float>& flow_field);
void WAVE_TOFLOW_VEC(const Array2<float>& wx, const Array2<float>& wy, Array1<float>& fx,
                     Array1<float>& fy);
void WAVE_FROMFLOW_SCAL(const Array1<float>& flow_field, Array2<float>& wave_field, int rule);
void WAVE_FROMFLOW_VEC(const Array1<float>& fx, const Array1<float>& fy, Array2<float>& wx,
                       Array2<float>& wy, int rule);

// Every WAVE_FORCING array sized NCELLS_D (new ones zero).
void WAVE_FORCING_ALLOC();
// The coupling's view of the wave forcing for the flow model.
FLOW_WAVE_FIELDS coupling_wave_fields();

}  // namespace vrx

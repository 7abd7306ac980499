// Bottom and wall friction: the friction settings and per-cell arrays, the
// friction cards, initialisation and summary, the per-step evaluation of drag
// coefficient, Manning coefficient, roughness length and bed stress (with the
// wave-current models), and the friction formulas other areas call.
//
// A cell's friction is given by one of three interchangeable quantities: the
// quadratic drag coefficient cfrict (bed stress = rho cfrict speed^2),
// Manning's n (coefman) or the roughness length z0 (roughness height 30 z0);
// FRIC_EVAL derives the other two from the depth every time it runs.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/arrays.h"
#include "base/cards.h"

namespace vrx {

// Bottom friction methods (FRIC_METHOD).
inline constexpr int FRIC_DYNAMIC = 0;
inline constexpr int FRIC_COEFFICIENT = 1;
inline constexpr int FRIC_MANNINGS = 2;
inline constexpr int FRIC_ROUGHNESS = 3;
inline constexpr int FRIC_LINEAR = 4;

// Coefficient set of a fitted wave-current model.
struct WAVECURRENT_COEF_SET {
  std::array<float, 4> F{};  // ln fw at log10(A/z0) = 2, 3, 4, 5
  std::array<float, 4> C{};  // ln CD at log10(h/z0) = 2, 3, 4, 5 (HT91)
  float J = 0.0f;            // exponent of |cos phi|
  std::array<float, 4> b{}, p{}, q{};  // mean-stress fit
  float I = 0.0f;            // maximum-stress fit (no run reads it)
  std::array<float, 4> a{}, m{}, n{};
};

struct FRICTION_STATE {
  // Settings.
  int FRIC_METHOD = FRIC_DYNAMIC;
  bool FRIC_CONSTANT_ON = false;
  float FRIC_CONSTANT = 0.0f;
  std::string FRIC_DATASET_FILE, FRIC_DATASET_PATH;
  int WAVECURRENT_MODEL = 1;  // 1 QUAD .. 7 GM79
  float WAVE_BOTTOM_FRICTION_COEFFICIENT = 0.65f;
  bool WALL_FRICTION_ON = true;
  float WALL_FRICTION_FACTOR = 1.0f;
  bool BED_SLOPE_FRICTION_ON = false;
  bool FLOW_BBL_STREAMING = false;
  int RIPPLE_METHOD = 1;
  int WAVE_RIPPLE_METHOD = 1, CURRENT_RIPPLE_METHOD = 1;
  int TRANSPORT_ROUGH_METHOD = 1;
  float RIPPLE_ROUGHNESS_SCALE_FACTOR = 1.0f, DUNE_ROUGHNESS_SCALE_FACTOR = 1.0f;
  float GRAIN_ROUGHNESS_SCALE_FACTOR = 1.0f, TRANSPORT_ROUGHNESS_SCALE_FACTOR = 1.0f;
  float MEGARIPPLE_SCALE = 1.0f;
  float BEDFORM_TIME_SCALE = 180000.0f;
  // The bedform roughness predictor sets z0 of the DYNAMIC method every
  // evaluation: on when BOTTOM_ROUGHNESS_METHOD DYNAMIC, a ripple or
  // transport roughness method or a roughness scale factor is given.
  bool BEDFORM_ON = false;
  WAVECURRENT_COEF_SET WAVECURRENT_COEFS;

  // Arrays (extent NCELLS_D), created by FRIC_INIT.
  Array1<float> coefman, cfrict, z0, uelwc, taub, ustar;
  Array1<float> spfric;    // implicit scheme only
  Array1<float> bsfactor;  // bed-slope factor
  Array1<float> ksripple, ksmegaripple, ksdune, ksgrain, kstransport;  // DYNAMIC only
  std::array<Array1<float>, 7> bedform_work;                          // DYNAMIC only
};
inline FRICTION_STATE fric;

// Sediment settings friction reads (sediment transport on, the constant
// grain size card) and the grain sizes it provides without sediment.
struct FRIC_SEDIMENT_LINK {
  bool sedtrans = false;
  bool morph_active = false;        // the bed is being updated
  float constant_grain_size = -1;   // mm; negative: no card
  Array1<float> d50, d90;           // m, created by FRIC_INIT without sediment
};
inline FRIC_SEDIMENT_LINK fric_sed;

extern const std::array<const char*, 8> WAVECURRENT_NAMES;
extern const std::array<const char*, 4> FRIC_INPUT_NAMES;

void FRIC_DEFAULTS();
void FRIC_CARDS(std::string_view card, bool& found);
// Every name of the friction card table, in table order.
std::vector<std::string> fric_card_names();
void FRIC_INIT();
// The range of the values of a friction dataset of a method (1 friction
// coefficient, 2 Manning's n, 3 roughness height, 4 linear coefficient).
const VALUE_RANGE& fric_dataset_range(int method);
void FRIC_SUMMARY();
void FRIC_COEF_SET();
[[noreturn]] void FRIC_READ_ROUGHNESS(const std::string& file, const std::string& path);

// Per-step evaluation: conversions by method, bed-slope factor, bed stress.
void FRIC_EVAL();

// ---- formulas (pure; safe inside parallel loops) --------------------------
float FRIC_CD_FROM_Z0(float z0, float h);
float FRIC_MANNING_FROM_CD(float g, float cd, float h, float hcap);
float FRIC_CD_FROM_MANNING(float g, float n, float h, float hcap);
float FRIC_Z0_FROM_CD(float cd, float h);
float FRIC_CD_LOGLAW(float d, float z0);
float FRIC_COMBINED_SPEED(float a, float b, float t);
float FRIC_Z0_RATIO(float a, float b, float c);
float FRIC_WAVE_BED_LOSS(float rho, float z0, float ub, float t, float l);
// exp of the tabulated logarithm at abscissa x (table at 2, 3, 4, 5),
// linear between nodes and extrapolated from the end segments; finite for
// any x (NaN reads as the first node).
float FRIC_TABLE_LOOKUP(const std::array<float, 4>& table, float x);

// Result of one wave-current (or current-only) law at one cell.
struct FRIC_STRESS {
  float taub = 0.0f;   // mean bed stress, N/m^2
  float uelwc = 0.0f;  // effective near-bed velocity, m/s
  float uv = 0.0f;     // current speed the law used, m/s
};
// Current-only law with speed S.
FRIC_STRESS FRIC_CURRENT_ONLY(float rho, float cd, float S);
// The wave-current models 1..7 (outside: GM79) with the coefficient set cs.
// ubq is the orbital velocity of QUAD, ub that of the other models; wang the
// wave direction. For HT91 the drag coefficient comes from h and z0.
FRIC_STRESS FRIC_WAVE_CURRENT(int model, const WAVECURRENT_COEF_SET& cs, float rho, float cw,
                              float h, float cd, float z0, float u, float v, float us, float vs,
                              float ubq, float ub, float T, float wang);
// Wave-current enhancement factor of the fitted models.
float FRIC_MEAN_STRESS_FIT(const WAVECURRENT_COEF_SET& cs, float tau_c, float tau_w, float fw,
                           float cd, float u, float v, float wang);
// cd * uelwc of one cell under WAVECURRENT_MODEL (HT91: h stands for the
// drag coefficient inside the model, the result is still cd * uelwc).
float FRIC_MEAN_STRESS(float h, float cd, float z0, float u, float v, float us, float vs,
                       float ubq, float ub, float T, float wang);

// Bedform roughness of one cell (heights in m): grain, current-generated
// dunes and megaripples, ripples by RIPPLE_METHOD, transport (saltation)
// roughness by TRANSPORT_ROUGH_METHOD, each times its scale factor.
struct FRIC_BEDFORM {
  float ksgrain = 0, ksdune = 0, ksmegaripple = 0, ksripple = 0, kstransport = 0;
  float total = 0;  // grain + transport + the root sum of squares of the bedforms
};
// h depth, U current speed, ub and T bottom orbital velocity and period
// (ub 0: no waves), phi the angle between waves and current, d50 grain size.
FRIC_BEDFORM FRIC_BEDFORM_CELL(float h, float U, float ub, float T, float phi, float d50);
// Sets z0 = ks / 30 (and the ks arrays) of every active cell from the
// predicted bedforms; called by FRIC_EVAL under the DYNAMIC method.
void FRIC_BEDFORM_ROUGHNESS();
// Critical Shields number of the Soulsby-Whitehouse curve for the
// dimensionless grain size dstar.
float FRIC_SHIELDS_CRITICAL(float dstar);
// Wave friction factor 0.00278 exp(4.65 r^-0.22) of a relative excursion r.
float FRIC_FW_SOULSBY(float r);
// Drag coefficient of a current of speed U over depth h and roughness
// height ks with the smooth-to-rough transition z0 = ks/30 + nu/(9 u*),
// iterated (at most 10 times, to a relative change of 0.001).
float FRIC_CD_LOGLAW_ITER(float U, float h, float ks, float nu);

// Unreached extras kept with the formulas.
float FRIC_MANNING_FROM_Z0(float z0, float h);
float FRIC_FW_SWART(float r);
float FRIC_FW_NIELSEN(float r);
float FRIC_FW_KAMPHUIS(float r);
float FRIC_EXCURSION_RATIO(float ub, float T, float z0);
float FRIC_WAVE_REYNOLDS(float ub, float T, float nu);

}  // namespace vrx

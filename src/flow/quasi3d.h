// Quasi-3D velocity profiles: the surface shear velocity and vertical eddy
// viscosity the sediment step uses, and the profile of one cell for the
// observation-cell output. The settings start at zero and no run changes
// them (the card reader is not in the card chain), so the vertical viscosity
// is 0 and QUASI3D_MODE is off in every run.
#pragma once
#include <span>
#include <string_view>

namespace vrx {

struct Q3D_SETTINGS {
  bool QUASI3D_MODE = false;
  bool QUASI3D_TO_FLOW = false;
  bool QUASI3D_WAVE_CURRENT = false;
  float WAVE_CUR_DEV_INTER_FACTOR = 0.0f;
  int WAVE_EFFECTIVE_VELOCITY = 0;  // NONE, MEAN, SURFACE, WEIGHTED
  int STREAMWISE_PROFILE = 0;       // NONE, LOG, POWER
  int TRANSVERSE_PROFILE = 0;       // NONE, LINEAR
  int SURFZONE_PROFILE = 0;         // NONE, QUAD, LOG
  float EDDY_VISCOSITY_VERTICAL_BASE = 0.0f;        // nu0
  float EDDY_VISCOSITY_VERTICAL_CELERITY = 0.0f;    // c1
  float EDDY_VISCOSITY_VERTICAL_SHEAR = 0.0f;       // c2
  float EDDY_VISCOSITY_VERTICAL_EFFICIENCY = 0.0f;  // es
  float EDDY_VISCOSITY_VERTICAL_SLOPE_BASE = 0.0f;
  float EDDY_VISCOSITY_VERTICAL_SLOPE_COEF = 0.0f;
  int VERTICAL_GRID_NUMBER = 0;
  int QUASI3D_LAYERS = 0;
};
inline Q3D_SETTINGS q3d;

// The values a defaults routine would set; reached by no run.
void Q3D_DEFAULTS();
// Card reader of the quasi-3D cards; not in the card chain.
void Q3D_CARDS(std::string_view card, bool& found);
void Q3D_SUMMARY();

// Surface stress (tsx, tsy) of cell i from breaking waves and wind, and its
// shear velocity us_s.
void Q3D_SURFACE_SHEAR_VELOCITY(int i, float& tsx, float& tsy, float& us_s);
// nu0 + h (c1 sqrt(g h) + c2 (tb + us_s)).
float Q3D_VERTICAL_VISCOSITY(float h, float tb, float us_s);

// The scalar results of one cell profile.
struct Q3D_PROFILE_OUT {
  float du = 0, dv = 0;      // velocity relative to the wave flux velocity
  float tbx = 0, tby = 0;    // bed stress components
  float tsx = 0, tsy = 0;    // surface stress components
  float nu = 0;              // vertical viscosity
  float z0_ratio = 0;        // apparent relative roughness
  float wind_drag = 0;       // wind drag factor
  float curv = 0;            // streamline curvature
  float coef_a = 0, coef_b = 0;  // profile coefficients
};
// Profile of cell i at the heights z (m above the bed, nz = z.size()) into
// uprof and vprof; type 0 none, 1 log, 2 power law, 3 quadratic surf zone,
// 4 logarithmic surf zone. A dry cell gets zero profiles and leaves `out`
// and type untouched.
void Q3D_CELL_PROFILE(int i, std::span<const float> z, int& type, Q3D_PROFILE_OUT& out,
                      std::span<float> uprof, std::span<float> vprof);

}  // namespace vrx

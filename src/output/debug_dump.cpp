// Debug dumps: the fields of a failed step, appended as "_Debug" datasets to
// the diagnostic XMDF file and, on meshes of polygonal cells with super-file
// output on, as ASCII dataset files.
#include <algorithm>
#include <cmath>

#include "base/text_format.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "output/hotstart.h"
#include "output/output.h"

namespace vrx {

// Writes the fields of the current flow state for diagnosis. DEBUG_DUMP sends them to one XMDF
// file held open for the whole dump, and at its end calls DEBUG_DUMP_ASCII, which writes a shorter
// set as ASCII. Both read the global flow state directly, form derived values in a scratch array w
// and replace a flow array that is too short with zeros. Sediment, wave and wind fields come
// through out_hooks instead, and one that is absent is left out. The dump is not read-only:
// DEBUG_DUMP recomputes flow.eta on the active cells.
void DEBUG_DUMP_ASCII() {
  const std::string prefix = OUT_ASCII_PREFIX();
  FLOW_STATE& f = flow;
  // A negative cell count is raised to 0 before the cast, since it would otherwise become a huge
  // unsigned size.
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  Array1<float> w(nd, 0.0f), zero(nd, 0.0f);
  // An array shorter than nd is replaced whole, not padded. The result is a reference, so zero
  // must outlive each call that uses it.
  auto field = [&](const Array1<float>& a) -> const Array1<float>& { return a.size() >= nd ? a : zero; };
  OUT_ASCII_SCAL(prefix, "Pressure_Debug", "pres", field(f.p));
  OUT_ASCII_SCAL(prefix, "dpx_Debug", "dpx", field(f.dpx));
  OUT_ASCII_SCAL(prefix, "dpy_Debug", "dpy", field(f.dpy));
  OUT_ASCII_SCAL(prefix, "Pressure_Correction_Debug", "pp", field(f.pp));
  // This loop runs over ghost cells too, as far as the bed array reaches; cells beyond it keep
  // depth 0.
  for (std::size_t i = 1; i <= nd && i <= grid.zb.size(); ++i) w(i) = DEPTH_GIVEN(grid.zb(i));
  OUT_ASCII_SCAL(prefix, "Depth_Debug", "depth", w);
  // The total depth has a file of its own, apart from the bed depth.
  OUT_ASCII_SCAL(prefix, "Total_Depth_Debug", "totdep", field(f.h));
  OUT_ASCII_SCAL(prefix, "Eddy_Viscosity_Debug", "vis", field(f.vis));
  OUT_ASCII_VEC(prefix, "Current_Velocity_Debug", "vel", field(f.u), field(f.v));
  OUT_ASCII_SCAL(prefix, "Vx_Norm_Res", "rsu", field(f.RESID_U));
  OUT_ASCII_SCAL(prefix, "Vy_Norm_Res", "rsv", field(f.RESID_V));
  OUT_ASCII_SCAL(prefix, "Pres_Norm_Res", "rsp", field(f.RESID_P));
}

// The scratch array w is refilled before each dataset that uses it, so a fill and its write must
// stay together. The flow fields come first, then the sediment, wave and wind groups as far as the
// run serves them.
void DEBUG_DUMP() {
  const std::string& file = out_settings.diag_file;
  const std::string gp = std::string(rtrim(out_settings.sim_label)) + "_diag/";
  FLOW_STATE& f = flow;
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  const int n = grid_sizes.NCELLS;
  const float t = flow_clock.TIME_HOURS;
  Array1<float> w(nd, 0.0f), zero(nd, 0.0f);
  // Arrays a scheme does not keep are written as zeros.
  auto field = [&](const Array1<float>& a) -> const Array1<float>& { return a.size() >= nd ? a : zero; };
  // The file is opened once for the whole dump.
  OUT_XMDF_HOLD(file);
  // Only the active cells 1 to n are filled; the ghost entries up to nd keep the zeros w started
  // with.
  for (int i = 1; i <= n; ++i) w(i) = DEPTH_GIVEN(grid.zb(i));
  OUT_XMDF_SCAL(file, gp, "Depth_Debug", w, "m", t, 1);
  for (int i = 1; i <= n; ++i) w(i) = static_cast<float>(f.iwet(i));
  OUT_XMDF_SCAL(file, gp, "Wet_Debug", w, "m", t, 1);
  OUT_XMDF_SCAL(file, gp, "Total_Depth_Debug", field(f.h), "m", t, 1);
  const float gi = flow_settings.gravinv;
  // This writes into the flow state itself. Wet cells get pressure times gravinv, so 19.62 with
  // gravinv 1/9.81 gives 2.0, and all others get the dry marker -999.
  for (int i = 1; i <= n; ++i) f.eta(i) = f.iwet(i) == 1 ? f.p(i) * gi : -999.0f;
  // LEVELS_OUT changes its argument in place, so it works on a copy and flow.eta stays on the
  // run's own reference height.
  Array1<float> level = f.eta;
  LEVELS_OUT(level);
  OUT_XMDF_SCAL(file, gp, "Water_Elevation_Debug", level, "m", t, 1);
  OUT_XMDF_VEC(file, gp, "Current_Velocity_Debug", f.u, f.v, "m/s", t, 1);
  OUT_XMDF_SCAL(file, gp, "dux_Debug", field(f.dux), "m/s", t, 1);
  OUT_XMDF_SCAL(file, gp, "duy_Debug", field(f.duy), "m/s", t, 1);
  OUT_XMDF_SCAL(file, gp, "dvx_Debug", field(f.dvx), "m/s", t, 1);
  OUT_XMDF_SCAL(file, gp, "dvy_Debug", field(f.dvy), "m/s", t, 1);
  OUT_XMDF_SCAL(file, gp, "Current_Magnitude_Debug", field(f.uv), "m/s", t, 1);
  OUT_XMDF_SCAL(file, gp, "Eddy_Viscosity_Debug", field(f.vis), "m^2/s", t, 1);
  OUT_XMDF_SCAL(file, gp, "Pressure_Debug", f.p, "m^2/s^2", t, 1);
  OUT_XMDF_SCAL(file, gp, "dpx_Debug", field(f.dpx), "m/s^2", t, 1);
  OUT_XMDF_SCAL(file, gp, "dpy_Debug", field(f.dpy), "m/s^2", t, 1);
  OUT_XMDF_SCAL(file, gp, "Pressure_Correction_Debug", field(f.pp), "m^2/s^2", t, 1);
  OUT_XMDF_SCAL(file, gp, "dppx_Debug", field(f.dppx), "m/s^2", t, 1);
  OUT_XMDF_SCAL(file, gp, "dppy_Debug", field(f.dppy), "m/s^2", t, 1);
  OUT_XMDF_SCAL(file, gp, "Vx_Norm_Res", field(f.RESID_U), "none", t, 1);
  OUT_XMDF_SCAL(file, gp, "Vy_Norm_Res", field(f.RESID_V), "none", t, 1);
  OUT_XMDF_SCAL(file, gp, "Pres_Norm_Res", field(f.RESID_P), "none", t, 1);
  // Null stands for an unset hook, an unavailable field or one shorter than nd. Callers test it
  // and skip the dataset, unlike field above, which writes zeros.
  auto hook = [&](OutField k) -> const Array1<float>* {
    const Array1<float>* a = out_hooks.field ? out_hooks.field(k) : nullptr;
    return a && a->size() >= nd ? a : nullptr;
  };
  if (out_hooks.group_served && out_hooks.group_served(G_SED)) {
    const OUT_SED_INFO info = out_hooks.sed_info ? out_hooks.sed_info() : OUT_SED_INFO{};
    if (const Array1<float>* c = hook(OutField::SedConc))
      OUT_XMDF_SCAL(file, gp, "Concentration_Debug", *c, "kg/m^3", t, 1);
    if (const Array1<float>* c = hook(OutField::SedCapacity); c && !info.exner)
      OUT_XMDF_SCAL(file, gp, "Capacity_Debug", *c, "kg/m^3", t, 1);
    const Array1<float>* qx = hook(OutField::SedTransX);
    const Array1<float>* qy = hook(OutField::SedTransY);
    if (qx && qy) OUT_XMDF_VEC(file, gp, "Total_Sediment_Transport_Debug", *qx, *qy, "m^2/s", t, 1);
    if (const Array1<float>* a = hook(OutField::SedAlphat)) OUT_XMDF_SCAL(file, gp, "alphat_Debug", *a, "", t, 1);
    // The adaptation lengths exist only where the total-load length is
    // formed from the bed-load and suspended-load lengths.
    const Array1<float>* ls = hook(OutField::SedAdaptLenSusp);
    const Array1<float>* lt = hook(OutField::SedAdaptLenTotal);
    if (ls && lt) {
      OUT_XMDF_SCAL(file, gp, "vLsus_Debug", *ls, "", t, 1);
      OUT_XMDF_SCAL(file, gp, "vLtot_Debug", *lt, "", t, 1);
    }
    // The correction factors of the first size class.
    auto first_class = [&](OutClassField k, const char* name) {
      const Array2<float>* a = out_hooks.class_field ? out_hooks.class_field(k) : nullptr;
      // The shape is checked before column 1 is read; a table that fails leaves its dataset out.
      if (!a || a->n1() < nd || a->n2() < 1) return;
      for (int i = 1; i <= n; ++i) w(i) = (*a)(i, 1);
      OUT_XMDF_SCAL(file, gp, name, w, "", t, 1);
    };
    first_class(OutClassField::TotalLoadCorr, "Beta_t_Debug");
    first_class(OutClassField::SuspLoadCorr, "Beta_s_Debug");
    if (info.nsed > 1) {
      if (const Array1<float>* d50 = hook(OutField::SedD50)) {
        // Diameters are held in metres: 0.0002 becomes 0.2 mm.
        for (int i = 1; i <= n; ++i) w(i) = 1000.0f * (*d50)(i);
        OUT_XMDF_SCAL(file, gp, "D50", w, "mm", t, 1);
      }
      // The percentiles that describe the spread of the mixing layer.
      if (out_hooks.any_percentile) {
        // With d16_d50_d84 set the pair is 16 and 84, giving datasets D16 and D84; otherwise D35
        // and D90.
        const int pair[2] = {info.d16_d50_d84 ? 16 : 35, info.d16_d50_d84 ? 84 : 90};
        for (int p : pair) {
          // w still holds the previous dataset, so it is cleared first: a cell the hook does not
          // fill then shows 0 and not an old value.
          for (int i = 1; i <= n; ++i) w(i) = 0.0f;
          out_hooks.any_percentile(p, w);
          for (int i = 1; i <= n; ++i) w(i) *= 1000.0f;
          OUT_XMDF_SCAL(file, gp, "D" + std::to_string(p), w, "mm", t, 1);
        }
      }
    }
  }
  if (out_hooks.group_served && out_hooks.group_served(G_WAVE)) {
    const Array1<float>* hs = hook(OutField::WaveHeight);
    const Array1<float>* ux = hook(OutField::WaveDirX);
    const Array1<float>* uy = hook(OutField::WaveDirY);
    const Array1<float>* sx = hook(OutField::WaveStrX);
    const Array1<float>* sy = hook(OutField::WaveStrY);
    const Array1<float>* tp = hook(OutField::WavePeriod);
    if (hs) OUT_XMDF_SCAL(file, gp, "Wave_Height_Debug", *hs, "m/s", t, 1);
    if (tp) OUT_XMDF_SCAL(file, gp, "Wave_Period_Debug", *tp, "s", t, 1);
    if (hs && ux && uy) {
      Array1<float> wy(nd, 0.0f);
      for (int i = 1; i <= n; ++i) {
        // The direction components are scaled by the height: height 2 with direction (0.6, 0.8)
        // gives (1.2, 1.6).
        w(i) = (*hs)(i) * (*ux)(i);
        wy(i) = (*hs)(i) * (*uy)(i);
      }
      OUT_XMDF_VEC(file, gp, "Wave_Height_Vec", w, wy, "m", t, 1);
    }
    if (sx && sy) {
      OUT_XMDF_VEC(file, gp, "Wave_Rad_Stress_Debug", *sx, *sy, "none", t, 1);
      for (int i = 1; i <= n; ++i) w(i) = std::sqrt((*sx)(i) * (*sx)(i) + (*sy)(i) * (*sy)(i));
      OUT_XMDF_SCAL(file, gp, "Wave_Rad_Str_Mag_Debug", w, "none", t, 1);
    }
  }
  const OUT_MET_SOURCES met = out_hooks.met_sources ? out_hooks.met_sources() : OUT_MET_SOURCES{};
  // The curve takes precedence over the fields. Its single stress pair is spread over the active
  // cells.
  if (met.wind_curve) {
    Array1<float> wy(nd, 0.0f);
    for (int i = 1; i <= n; ++i) {
      w(i) = met.curve_taux;
      wy(i) = met.curve_tauy;
    }
    OUT_XMDF_VEC(file, gp, "Wind_Stress_Debug", w, wy, "none", t, 1);
  } else if (met.wind_fields) {
    const Array1<float>* tx = hook(OutField::WindStressX);
    const Array1<float>* ty = hook(OutField::WindStressY);
    if (tx && ty) OUT_XMDF_VEC(file, gp, "Wind_Stress_Debug", *tx, *ty, "none", t, 1);
  }
  // Ends the hold taken at the top; a return added between the two would leave the file held.
  OUT_XMDF_RELEASE();
  if (grid_sizes.NCELLS_POLY > 0 && out_settings.super_files) DEBUG_DUMP_ASCII();
}

}  // namespace vrx

// The sediment settings summary: screen, then the diagnostic file.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "discretisation/discretisation.h"
#include "discretisation/schemes.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "sediment/sed_data.h"
#include "sediment/sediment.h"
#include "solvers/solve.h"

namespace vrx {

namespace {

using uz = std::size_t;

// Turns a code into its printed name, where first is the code of the table's entry 0: with first
// 1, code 3 reads entry 2. A code below first or beyond the table gives an empty string, so the
// report shows a label with a blank value instead of reading outside the table.
template <std::size_t N>
std::string name_of(const std::array<const char*, N>& table, int code, int first) {
  const int i = code - first;
  return i >= 0 && static_cast<uz>(i) < N ? table[static_cast<uz>(i)] : "";
}

std::string trimmed(const std::string& s) { return std::string(rtrim(s)); }

// Appends the total-load block and, for some methods, the bed-load and suspended-load blocks. The
// name tables here start at code 1.
void adaptation_lines(std::vector<std::string>& L) {
  const SED_PARAMS& p = sed_params;
  const int mt = p.ADAPTATION_METHOD_TOTAL;
  L.push_back("  Total-load Adaptation Coefficient");
  L.push_back("    Method:                     " + name_of(SED_ADAPT_TOTAL_TABLE, mt, 1));
  // Methods 1 to 4 have inputs of their own to print. The others, 5 and 6 included, add nothing
  // here beyond the method name.
  switch (mt) {
    case 1: L.push_back("    Adaptation length:         " + fmt_F(p.ADAPTATION_LENGTH_TOTAL, 6, 2) + " m"); break;
    case 2: L.push_back("    Adaptation time:           " + fmt_F(p.ADAPTATION_TIME_TOTAL, 6, 2) + " sec"); break;
    case 3:
      L.push_back("    Adaptation length file:     " + trimmed(p.ADAPTATION_LENGTH_DATASET_FILE));
      L.push_back("    Adaptation length path:     " + trimmed(p.ADAPTATION_LENGTH_DATASET_PATH));
      break;
    case 4:
      L.push_back("    Erosion length:            " + fmt_F(p.ADAPTATION_EROS_LENGTH_TOTAL, 6, 2) + " m");
      L.push_back("    Deposition length:         " + fmt_F(p.ADAPTATION_DEPO_LENGTH_TOTAL, 6, 2) + " m");
      break;
    default: break;
  }
  // Just methods 5 and 6 go on to the separate bed-load and suspended-load coefficients; for the
  // rest those settings are left out of the report.
  if (mt != 5 && mt != 6) return;
  const int mb = p.ADAPTATION_METHOD_BED, ms = p.ADAPTATION_METHOD_SUSPENDED;
  L.push_back("  Bed-load Adaptation Coefficient");
  L.push_back("    Method:                     " + name_of(SED_ADAPT_BED_TABLE, mb, 1));
  // The tests on mb and ms pick the one input that belongs to the method. A method without a test
  // here prints its name alone.
  if (mb == 1) L.push_back("    Adaptation length:         " + fmt_F(p.ADAPTATION_LENGTH_BED, 6, 2) + " m");
  if (mb == 2) L.push_back("    Adaptation time:           " + fmt_F(p.ADAPTATION_TIME_BED, 6, 2) + " sec");
  if (mb == 5) L.push_back("    Depth dependant factor:    " + fmt_F(p.ADAPTATION_DEPTH_FACTOR_BED, 6, 2));
  L.push_back("  Suspended-load Adaptation Coefficient ");
  L.push_back("    Method:                     " + name_of(SED_ADAPT_SUSP_TABLE, ms, 1));
  if (ms == 1) L.push_back("    Adaptation length:         " + fmt_F(p.ADAPTATION_LENGTH_SUSPENDED, 6, 2) + " m");
  if (ms == 2) L.push_back("    Adaptation time:           " + fmt_F(p.ADAPTATION_TIME_SUSPENDED, 6, 2) + " sec");
  if (ms == 3) L.push_back("    Adaptation coefficient:    " + fmt_F(p.ADAPTATION_COEFFICIENT_SUSPENDED, 6, 2));
}

// The class table of a bed of several classes, with the critical values for
// the formulas that use them.
void class_table(std::vector<std::string>& L, bool critical) {
  const SED_CLASS_DATA& c = sed_class;
  const int n = sed_params.nsed;
  if (critical) {
    L.push_back("    Size   Characteristic    Fall        Shields    Critical   Corey Shape");
    L.push_back("    Class   Diameter,mm   Velocity,m/s  Parameter   Stress,Pa     Factor");
  } else {
    L.push_back("    Size   Characteristic    Fall      Corey Shape");
    L.push_back("    Class   Diameter,mm   Velocity,m/s   Factor");
  }
  // The loop stops at the shorter of nsed and the diameter array, so an array not yet sized leaves
  // the header without rows. Only diam is tested: the other class arrays read below must be at
  // least as long.
  for (int k = 1; k <= n && uz(k) <= c.diam.size(); ++k) {
    const uz K = uz(k);
    std::string row = "   " + fmt_I(k, 3) + " ";
    // Diameters are held in metres and the header asks for millimetres, hence the factor: 0.00025
    // prints as 0.2500.
    row += "   " + fmt_F(c.diam(K) * 1000.0f, 10, 4) + "   " + fmt_F(c.wsfall(K), 10, 4);
    // The columns must match the header chosen by the same flag above: the two critical values
    // stand before the Corey factor, which then has three decimals instead of four.
    if (critical)
      row += "   " + fmt_F(c.thetacr(K), 10, 4) + "   " + fmt_F(c.taucr(K), 10, 4) + "  " + fmt_F(c.corey(K), 10, 3);
    else
      row += "   " + fmt_F(c.corey(K), 10, 4);
    L.push_back(row);
  }
}

// Lower and upper bound and diameter of class k in mm, as the layer tables
// start their rows.
std::string class_row_head(int k) {
  const SED_CLASS_DATA& c = sed_class;
  const uz K = uz(k);
  // Class k reaches from bounds(k) to bounds(k + 1), so the bounds need one entry more than there
  // are classes. Bounds of 0.000125 and 0.00025 m print as 0.125 and 0.250.
  return "   " + fmt_I(k, 5) + "  " + fmt_F(c.bounds(K) * 1000.0f, 8, 3) + "  " + fmt_F(c.bounds(K + 1) * 1000.0f, 8, 3) +
         "  " + fmt_F(c.diam(K) * 1000.0f, 8, 3) + "    ";
}

// Minimum, maximum and mean fraction (%) of every class of layer j over the
// active cells.
void layer_statistics(std::vector<std::string>& L, int j) {
  const SED_CELL_DATA& c = sed_cell;
  const int n = sed_params.nsed, nc = grid_sizes.NCELLS;
  L.push_back("    Layer grain size distribution summary (all cells)");
  L.push_back("            Lower     Upper  Characteristic   Minimum    Maximum     Mean");
  L.push_back("    Class  bound,mm  bound,mm  diameter,mm   fraction,% fraction,% fraction,%");
  for (int k = 1; k <= n; ++k) {
    // These zeros are what gets printed for a layer that has no stored fractions or a grid without
    // cells; the rows still appear.
    float lo = 0.0f, hi = 0.0f;
    // Summed in double precision, as a float sum over many cells would lose the small fractions
    // added late.
    double sum = 0.0;
    if (uz(j) <= c.pbk.size() && nc > 0) {
      // Layers count from 1 and pbk from 0, while cells and classes inside the array count from 1.
      const Array2<float>& f = c.pbk[uz(j - 1)];
      // Both extremes start from the first cell's value. Starting the minimum at zero would report
      // 0 even where the smallest fraction is 0.2.
      lo = hi = f(1, uz(k));
      for (int i = 1; i <= nc; ++i) {
        const float v = f(uz(i), uz(k));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
      }
      // A plain average over cells, not weighted by cell area. The test above keeps nc from being
      // zero here.
      sum /= nc;
    }
    L.push_back(class_row_head(k) + "   " + fmt_F(lo * 100.0f, 8, 2) + "   " + fmt_F(hi * 100.0f, 8, 2) + "   " +
                fmt_F(static_cast<float>(sum) * 100.0f, 8, 2));
  }
}

// A layer described by its own input (not one that took the layer above).
int own_composition(int j) {
  // Zero stands both for a layer that inherited its description and for one whose composition code
  // is 0; the grouping in bed_layer_report treats the two alike. The number j counts from 1 and
  // must lie within sed_layers.
  const SED_BEDLAYER_TYPE& r = sed_layers[uz(j - 1)];
  return r.inherited ? 0 : r.composition;
}

// The mixing layer, the layer limits and the report of every group of bed
// layers: a described layer and the undescribed ones below it.
void bed_layer_report(std::vector<std::string>& L) {
  const SED_PARAMS& p = sed_params;
  const SED_CLASS_DATA& c = sed_class;
  L.push_back("  Mixing Layer");
  if (p.MIXING_LAYER_FORMULATION) {
    L.push_back("    Formulation:                CONSTANT");
    L.push_back("    Thickness:                 " + fmt_F(p.dbmix, 6, 2));
  } else {
    L.push_back("    Formulation:                AUTOMATIC");
  }
  L.push_back("  Minimum Layer Thickness:    " + fmt_F(p.BED_LAYERS_MIN_THICKNESS, 6, 2));
  L.push_back("  Maximum Layer Thickness:    " + fmt_F(p.dbmax, 6, 2));
  L.push_back("  Number of Bed Layers:         " + fmt_I(p.nlay, 2));
  // The count printed above is the setting itself, but the loops below go no further than the
  // layers that exist in sed_layers.
  const int N = std::min(p.nlay, static_cast<int>(sed_layers.size()));
  auto dataset = [&](const SED_BEDLAYER_TYPE& r, int pct) {
    // PERCENTILE_SLOT is indexed by the percentile itself and gives a slot counted from 1, hence
    // the subtraction when pct is read.
    const int slot = p.PERCENTILE_SLOT[uz(pct)];
    const std::string d = "    D" + fmt_I(pct, 2) + " Dataset ";
    const SED_PCT_SLOT& sl = r.pct[uz(slot - 1)];
    L.push_back(d + "File:           " + trimmed(sl.file));
    L.push_back(d + "Path:           " + trimmed(sl.path));
  };
  for (int j = 1; j <= N; ++j) {
    const int m = own_composition(j);
    // Undescribed layers were already covered by the group above them. Those at the top of the
    // bed, before any described layer, get no report.
    if (m == 0) continue;
    // Afterwards e is the first layer past the group. With own compositions 4, 0, 0, 2 the layer j
    // = 1 gives e = 4 and the heading 1 - 3; layers 2 and 3 are then skipped, and layer 4 stands
    // alone with e = 5.
    int e = j + 1;
    while (e <= N && own_composition(e) == 0) ++e;
    if (e - 1 == j) L.push_back("   Bed Layer: " + fmt_I(j, 2));
    else L.push_back("   Bed Layers: " + fmt_I(j, 2) + " - " + fmt_I(e - 1, 2));
    const SED_BEDLAYER_TYPE& r = sed_layers[uz(j - 1)];
    L.push_back("    Layer Thickness Method:     " + name_of(SED_THICKNESS_METHOD_TABLE, r.thickness_method, 0));
    // Method 3 takes the thickness from a dataset, so there is no single number to show.
    if (r.thickness_method == 3) {
      L.push_back("    Layer Thickness Dataset File:   " + trimmed(r.thick_file));
      L.push_back("    Layer Thickness Dataset Path:   " + trimmed(r.thick_path));
    } else {
      // The layers of the group may be built with thicknesses of their own
      // (a list of thicknesses): then each one, top to bottom.
      bool same = true;
      // A group of one layer never enters this loop and keeps the single-value form. The
      // thicknesses are compared exactly, so values that differ only beyond the printed decimals
      // still give the list.
      for (int k = j + 1; k < e; ++k) {
        const SED_BEDLAYER_TYPE& q = sed_layers[uz(k - 1)];
        same = same && q.thickness_method != 3 && q.thickness == r.thickness;
      }
      if (same) {
        L.push_back("    Layer Thickness:          " + fmt_F(r.thickness, 6, 2) + " m");
      } else {
        std::string t;
        // The list runs from the described layer down, with the word dataset in place of a number
        // where a layer reads its thickness from file; the unit follows once at the end.
        for (int k = j; k < e; ++k) {
          const SED_BEDLAYER_TYPE& q = sed_layers[uz(k - 1)];
          t += q.thickness_method == 3 ? std::string("  dataset") : fmt_F(q.thickness, 6, 2);
        }
        L.push_back("    Layer Thicknesses:        " + t + " m");
      }
    }
    L.push_back("    Composition Method:         " + name_of(SED_COMPOSITION_METHOD_TABLE, m, 0));
    switch (m) {
      case 1:
        dataset(r, 50);
        L.push_back("    Geometric standard deviation:" + fmt_F(r.sigma, 6, 3) + " mm");
        // The statistics are those of layer j, the top of the group, and stand for the whole group
        // in the report.
        layer_statistics(L, j);
        break;
      case 2:
        for (int pc : {16, 50, 84}) dataset(r, pc);
        layer_statistics(L, j);
        break;
      case 3:
        for (int pc : {35, 50, 90}) dataset(r, pc);
        layer_statistics(L, j);
        break;
      case 4:
        L.push_back("            Lower     Upper  Characteristic  Size Class");
        L.push_back("    Class  bound,mm  bound,mm  diameter,mm   Fraction,% ");
        // The layer's fractions count from 0 and the class arrays from 1. The rows end at the
        // shortest of nsed, the fractions given and the diameters.
        for (int k = 1; k <= p.nsed && uz(k) <= r.fractions.size() && uz(k) <= c.diam.size(); ++k)
          L.push_back(class_row_head(k) + "       " + fmt_F(r.fractions[uz(k - 1)] * 100.0f, 8, 2));
        break;
      case 6:
        for (int sl = 1; sl <= 13; ++sl) {
          // Only percentiles that were given are listed. Entry sl - 1 of SED_PERCENTILE_LIST names
          // the percentile held in the same entry of pct, so the two must keep the same order.
          if (!r.pct[uz(sl - 1)].given) continue;
          const std::string d = "    D" + fmt_I(SED_PERCENTILE_LIST[uz(sl - 1)], 2) + " Dataset";
          L.push_back(d + " File:            " + trimmed(r.pct[uz(sl - 1)].file));
          L.push_back(d + " Path:            " + trimmed(r.pct[uz(sl - 1)].path));
        }
        layer_statistics(L, j);
        break;
      default: break;
    }
  }
}

// Builds the report from the global settings without changing any of them. The order of the pushes
// is the order on the page.
std::vector<std::string> summary_lines() {
  const SED_PARAMS& p = sed_params;
  const SED_CLASS_DATA& c = sed_class;
  // The empty first entry becomes a line break ahead of the report once the lines are joined.
  std::vector<std::string> L{""};
  // With transport off the report ends here, before any class or layer data is read.
  if (!p.sedtrans) {
    L.push_back("Sediment Transport:             OFF");
    return L;
  }
  L.push_back("Sediment Transport:             ON");
  L.push_back("  Transport Model:              " + name_of(SED_MODEL_TABLE, p.SED_TRAN_FORMULATION, 1));
  if (p.SED_TRAN_FORMULATION == 1)
    L.push_back("  Max Total-load Conc. Capacity: " + fmt_F(p.CONCENTRATION_CAPACITY_MAX, 8, 2) + " kg/m^3");
  L.push_back("  Transport Capacity Formula:   " + name_of(SED_FORMULA_TABLE, p.TRANSPORT_FORMULA, 1));
  // Transport and morphology are both reported with the flow's time step, as it stands at the time
  // of the call.
  const float dt = flow_clock.HYDRO_TIMESTEP;
  L.push_back("  Timing");
  L.push_back("    Transport Time Step:       " + fmt_F(dt, 8, 2) + " sec");
  L.push_back("    Morphologic Time Step:     " + fmt_F(dt, 8, 2) + " sec");
  L.push_back("    Morphology Starting Time:  " + fmt_F(p.MORPH_START_TIME, 8, 2) + " hrs");
  if (p.nsed > 1) L.push_back("    Composition Starting Time: " + fmt_F(p.BED_COMPOSITION_START_TIME, 8, 2) + " hrs");
  L.push_back("  Sediment Properties");
  L.push_back("    Density:                   " + fmt_F(p.SEDIMENT_DENSITY, 8, 2) + " kg/m^3");
  L.push_back("    Porosity:                 " + fmt_F(p.SEDIMENT_POROSITY, 6, 2) + " ");
  // Only these two formulas get the Shields parameter and critical stress in the report, here for
  // one grain size and through class_table for several.
  const bool lt = p.TRANSPORT_FORMULA == SED_LUNDTOVA || p.TRANSPORT_FORMULA == SED_WATANABE;
  // Class 1 is read below, so the diameters must be present; without them the note on the grain
  // size's source is left out too.
  if (p.singlesize && !c.diam.empty()) {
    L.push_back("    Charactestic Diameter:    " + fmt_F(c.diam(1) * 1000.0f, 8, 3) + "   mm");
    L.push_back("    Fall Velocity:          " + fmt_F(c.wsfall(1), 10, 4) + " m/s");
    L.push_back("    Corey Shape Factor:     " + fmt_F(c.corey(1), 10, 4));
    if (lt) {
      L.push_back("    Shields Parameter:      " + fmt_F(c.thetacr(1), 10, 4));
      L.push_back("    Critical Shear Stress:  " + fmt_F(c.taucr(1), 10, 4) + " Pa");
    }
    // The first flag set decides the note, so a size taken from the D50 dataset hides the other
    // two.
    if (p.GRAIN_SIZE_FROM_D50) {
      L.push_back("    Grain Size Determined from D50 Dataset");
    } else if (p.TRANSPORT_GRAIN_SIZE_GIVEN) {
      L.push_back("    Transport Grain Size Specified");
    } else if (p.CONSTANT_GRAIN_SIZE_GIVEN) {
      L.push_back("    Constant Grain Size Specified");
      // This only prints the warning; the dataset flag stays set, and the later D50 lines still
      // report it as on.
      if (p.USE_D50_DATASET) L.push_back("    WARNING: D50 Dataset will be Ignored");
    }
  }
  if (!p.singlesize) class_table(L, lt);
  adaptation_lines(L);
  if (p.USE_HARDBOTTOM) {
    L.push_back("  Hardbottom:                   ON");
    L.push_back("    Hardbottom file:           " + trimmed(p.HARDBOTTOM_DATASET_FILE));
    if (!trimmed(p.HARDBOTTOM_DATASET_PATH).empty())
      L.push_back("    Hardbottom path:           " + trimmed(p.HARDBOTTOM_DATASET_PATH));
  } else {
    L.push_back("  Hardbottom:                   OFF");
  }
  if (p.USE_AVALANCHING) {
    L.push_back("  Avalanching:                  ON");
    // REPOSE_ANGLE holds the tangent of the angle. The arctangent gives radians, and dividing by
    // pi/180 gives degrees: 0.57735 prints as 30.00.
    L.push_back("    Repose angle:               " + fmt_F(std::atan(p.REPOSE_ANGLE) / 0.017453292f, 6, 2) + " deg");
    L.push_back("    Relaxation coefficient:     " + fmt_F(p.AVALANCHE_RELAX, 6, 2));
    L.push_back("    Maximum iterations:         " + fmt_I(p.AVALANCHE_MAX_ITERATIONS, 3));
  } else {
    L.push_back("  Avalanching:                  OFF");
  }
  L.push_back("  Scaling factors ");
  L.push_back("    Suspended Load:           " + fmt_F(p.SUSP_LOAD_SCALE_FACTOR, 6, 2));
  L.push_back("    Bed Load:                 " + fmt_F(p.BED_LOAD_SCALE_FACTOR, 6, 2));
  L.push_back("    Morphologic:              " + fmt_F(p.MORPH_ACCEL_FACTOR, 6, 2));
  L.push_back("  Bed slope effects");
  L.push_back("    Diffusion coefficient:    " + fmt_F(p.BEDSLOPE_DIFFUSION_COEFFICIENT, 6, 2));
  // This table starts at code 0, unlike the model and formula tables above, so first is 0 here.
  L.push_back("    Transport Correction:       " + name_of(SED_BEDSLOPE_TABLE, p.BEDSLOPE_TRANSPORT_FORMULATION, 0));
  if (p.BEDSLOPE_TRANSPORT_FORMULATION == 2) {
    L.push_back("    Bed-load coefficient:     " + fmt_F(p.BEDSLOPE_BEDLOAD_COEFFICIENT, 6, 2));
    L.push_back("    Susp-load coefficient:    " + fmt_F(p.BEDSLOPE_SUSPENDED_COEFFICIENT, 6, 2));
  }
  // A bed of one grain size is included when it uses a D50 dataset; otherwise the block is for
  // beds of several classes.
  if (p.USE_D50_DATASET || !p.singlesize) {
    L.push_back("  Hiding and Exposure");
    L.push_back("    Formulation                 " + name_of(SED_HIDEXP_TABLE, p.HIDING_EXPOSURE_FORMULA, 0));
    if (p.HIDING_EXPOSURE_FORMULA == HIDEXP_PARKER || p.HIDING_EXPOSURE_FORMULA == HIDEXP_WU)
      L.push_back("    Coefficient:              " + fmt_F(p.HIDING_EXPOSURE_COEFFICIENT, 6, 2));
  }
  // Model codes below 3 print the mixing and total-load correction settings further down; higher
  // codes skip both.
  const bool net = p.SED_TRAN_FORMULATION < 3;
  if (net) {
    if (p.SEDIMENT_CONSTANT_MIX)
      L.push_back("  Constant Mixing Coefficient:" + fmt_F(p.SEDIMENT_CONSTANT_MIX_COEFFICIENT, 6, 2));
    else
      L.push_back("  Schmidt Number:             " + fmt_F(p.SCHMIDT_NUMBER, 8, 2));
  }
  L.push_back("  Inflow Loading Factor:      " + fmt_F(p.SEDIMENT_INFLOW_LOADING_FACTOR, 6, 2));
  if (net) {
    if (p.TOTAL_LOAD_CORR_METHOD == 0) {
      L.push_back("  Constant Total Load Correction Factor: " + fmt_F(p.TOTAL_LOAD_CORR_FACTOR_CONSTANT, 6, 2));
    } else {
      // Any method other than 0 and 1 is reported as ROUSE.
      L.push_back(p.TOTAL_LOAD_CORR_METHOD == 1 ? "  Concentration profile:        EXPONENTIAL"
                                                : "  Concentration profile:        ROUSE");
      L.push_back("   Note: Used for Total Load Correction Factor");
    }
  }
  if (p.singlesize) {
    if (p.USE_D50_DATASET) {
      const int s = p.PERCENTILE_SLOT[50];
      // Both conditions guard the reads below: a top layer must exist and percentile 50 must have
      // a slot. If either fails, file and path are blank though the heading still says ON.
      const bool have = !sed_layers.empty() && s >= 1;
      L.push_back("  Variable D50:                 ON");
      L.push_back("    D50 Dataset File:           " + (have ? trimmed(sed_layers[0].pct[uz(s - 1)].file) : ""));
      L.push_back("    D50 Dataset Path:           " + (have ? trimmed(sed_layers[0].pct[uz(s - 1)].path) : ""));
    } else {
      L.push_back("  Variable D50:                 OFF");
    }
  }
  if (!p.singlesize) bed_layer_report(L);
  L.push_back(p.GLOBAL_SEDIMENT_BALANCE ? "  Global Sediment Balance Log:  ON" : "  Global Sediment Balance Log:  OFF");
  L.push_back("  Numerical Methods");
  // The solver, advection and derivative codes index their name lists from 0, and each is checked
  // against its list first; an unknown code leaves the name blank.
  const int st = solver.SOLVER_TYPE;
  L.push_back("    Matrix Solver:              " +
              (st >= 0 && uz(st) < solver.SOLVER_NAMES.size() ? solver.SOLVER_NAMES[uz(st)] : std::string()));
  // Three levels need scheme 0 and a weighting factor above 0.0001. A factor of 0.1 with scheme 0
  // qualifies; a factor of 0.00005 counts as none and is reported as two-level.
  if (flow_settings.IMPLICIT_WEIGHTING_FACTOR > 1.0e-4f && flow_settings.SOLUTION_SCHEME == 0) {
    L.push_back("    Temporal Scheme:            THREE-LEVEL");
    L.push_back("    Implicit Weighting Factor:  " + fmt_F(flow_settings.IMPLICIT_WEIGHTING_FACTOR, 6, 2));
  } else {
    L.push_back("    Temporal Scheme:            TWO-LEVEL");
  }
  const int ac = flow_settings.ADVECTION_SCHEME_CODE;
  L.push_back("    Advection Scheme:           " +
              (ac >= 0 && uz(ac) < ADVECTION_SCHEME_NAMES.size() ? ADVECTION_SCHEME_NAMES[uz(ac)] : std::string()));
  const int dm = der_settings.method;
  L.push_back("    Spatial Derivative Scheme:  " +
              (dm >= 0 && uz(dm) < DER_METHOD_NAMES.size() ? DER_METHOD_NAMES[uz(dm)] : std::string()));
  L.push_back("    Maximum transport iterations:" + fmt_I(p.SEDIMENT_MAX_ITERATIONS, 3));
  if (!p.singlesize) L.push_back("    Maximum bed iterations:    " + fmt_I(p.BED_MAX_ITERATIONS, 3));
  return L;
}

}  // namespace

// Joins the lines and hands them over as one message. It has to run after the set-up, since the
// report shows whatever the settings and class data hold at that moment.
void SED_SUMMARY() {
  const std::vector<std::string> lines = summary_lines();
  std::string text;
  // The break goes before each line but the first, so the entries "", A and B give a break, A, a
  // break and B, with none at the end.
  for (uz i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  DIAG_MESSAGE(text);
}

}  // namespace vrx

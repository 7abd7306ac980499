// Grain-size statistics of a sorted bed.
//
// A bed of mixed grains is described by n size classes with bounds
// b(1) < b(2) < ... < b(n+1) and characteristic diameters diam(k), the
// geometric means of neighbouring bounds, and per cell and bed layer by the
// fraction of each class (the fractions of a cell sum to 1). These routines
// turn a log-normal description of the grain sizes (a median and a spread,
// or three percentile diameters) into class fractions, and class fractions
// back into a percentile diameter.
//
// Pure functions: every input is an argument. Each works in the unit of its
// inputs (the bed set-up and the initial-condition reader call the fraction
// routines in millimetres). Fractions are (cell, class) tables; the routines
// write the active cells 1 .. ncells.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "base/arrays.h"

namespace vrx {

// Fractions of a log-normal distribution with median d50(i) and the
// geometric standard deviation sigma, the same for every cell.
void SED_FRAC_D50SIGMA(int n, const Array1<float>& diam, const Array1<float>& bounds, int ncells,
                       const Array1<float>& d50, float sigma, Array2<float>& frac);
// The same with the spread of each cell from its D16 and D84:
// ln sigma = ln sqrt(d84 / d16).
void SED_FRAC_3PCT(int n, const Array1<float>& diam, const Array1<float>& bounds, int ncells,
                   const Array1<float>& d16, const Array1<float>& d50, const Array1<float>& d84,
                   Array2<float>& frac);
// The same with the spread of each cell from its D35 and D90:
// ln sigma = 0.61 ln(d90 / d35).
void SED_FRAC_LOGNORMAL(int n, const Array1<float>& diam, const Array1<float>& bounds, int ncells,
                        const Array1<float>& d35, const Array1<float>& d50, const Array1<float>& d90,
                        Array2<float>& frac);

// The diameter below which the share p (0 .. 1) of a bed with class
// fractions f(0 .. n-1) lies, interpolated on the logarithm of the diameter
// within the class where the cumulative fraction reaches p. Classes whose
// diameters agree within 1e-6 count as one class. Where p is at or above
// the sum of the fractions the result is the top bound b(n+1). An empty
// diam leaves every class distinct; logb holds ln b(1 .. n+1).
float SED_PERCENTILE_FN(int n, const Array1<float>& diam, const Array1<float>& bounds,
                        const Array1<float>& logb, std::span<const float> f, float p);

// SED_PERCENTILE_FN with percentile p (per cent) over the active cells
// 1 .. ncells of the fractions frac (cell, class) into dout; one parallel
// loop with a static schedule.
void SED_PERCENTILE_CELLS(int p, int n, const Array1<float>& diam, const Array1<float>& bounds,
                          const Array1<float>& logb, int ncells, const Array2<float>& frac,
                          Array1<float>& dout);

}  // namespace vrx

namespace vrx {

// Class diameters d(k) = sqrt(b(k) b(k+1)), k = 1 .. n, from the n + 1 bounds.
void SED_CLASS_DIAMS(int n, const Array1<float>& bounds, Array1<float>& diam);
// The inverse: inner bounds the geometric means of neighbouring diameters,
// outer bounds so that each end diameter is the mean of its bounds (n >= 2).
void SED_DIAMS_NEIGHBOUR(int n, const Array1<float>& diam, Array1<float>& bounds);
// Bounds of n >= 2 classes spanning a dataset of median diameters (cells
// 1 .. ncells) of geometric spread sigma: from the 0.1 % point of the
// smallest median (at least 0.05, in mm) to the 98 % point of the largest,
// the class diameters even on the logarithmic scale.
void SED_CLASS_LIMITS_RANGE(int n, int ncells, const Array1<float>& values, float sigma, Array1<float>& bounds);

// Class fractions of bed layer `layer` (1-based) from its given percentile
// datasets (linear in diameter between the percentiles, floored at 1e-10 and
// scaled to sum 1; a cell whose fractions sum below 0.8 is warned about).
// Returns the count of datasets read.
int SED_FRAC_PERCENTILES(int layer);
// Class fractions of bed layer `layer` from one dataset per class:
// "<path>_kk(L)", else "<path>_kk"; floored at 1e-20 and scaled to sum 1.
void SED_FRACTION_DATASET_READ(int layer, const std::string& file, const std::string& path);
// The dataset path of class k in bed layer `layer`: "<path>_kk(L)".
std::string sed_fraction_path(const std::string& path, int k, int layer);
// Reads a grain-size dataset (one value per cell) into values; a dataset
// that is not in the file stops the run through SED_PERCENTILE_MISSING.
void sed_read_grain_dataset(const std::string& file, const std::string& path, std::span<float> values);
// Stops the run, naming the file, the path and the cell, when a value of an
// active cell is not a number or is below 0 (`what`: "grain size", ...).
void sed_dataset_values_check(std::string_view what, const std::string& file, const std::string& path,
                              std::span<const float> values);
// Stops the run: the percentile dataset `path` of `file` cannot be found.
[[noreturn]] void SED_PERCENTILE_MISSING(std::string_view file, std::string_view path);

}  // namespace vrx

// Special functions (family MATH_) and physical properties of water and of
// the flow (family PHYS_).
//
// Pure functions: no state, no messages, no stops. They evaluate their
// formulas in 4-byte reals (the complex exponential integral partly in 8-byte
// reals). Units: temperature T in degrees Celsius, salinity S in parts per
// thousand, density in kg/m^3, kinematic viscosity in m^2/s, latitude in
// degrees, distances in metres, angles of complex results in radians.
#pragma once
#include <complex>
#include <span>

namespace vrx {

// Log-normal density of x with log-mean mu and log-deviation s.
float MATH_LOGNORMAL_PDF(float x, float mu, float s);
// Closed-form approximation of the inverse error function (a = 0.140012).
float MATH_ERF_INVERSE(float x);
// Value below which the fraction p of a log-normal distribution lies.
float MATH_LOGNORMAL_PERCENTILE(float p, float mu, float s);
// Error function (power series; odd in x, exactly +-1 beyond |x| = 3).
float MATH_ERF(float x);
// Exponential integral Ei(x); Ei(0) = -1e25.
float MATH_EXPINT_EI(float x);
// Natural logarithm of the gamma function (Lanczos), x > 0.
float MATH_LOG_GAMMA(float x);
// Beta function B(a, b) through log-gamma.
float MATH_BETA(float a, float b);
// E1(x) of a real argument as a complex value; a negative x gives the
// imaginary part -pi.
std::complex<float> MATH_EXPINT_E1(float x);
// E1(z) of a complex argument.
void MATH_EXPINT_E1_COMPLEX(std::complex<float> z, std::complex<float>& e1);
// Sorts values ascending in place (selection sort: the first of equal minima
// is taken); perm, when not empty, receives the 1-based positions the values
// had before the sort. perm must be as long as values or empty.
void MATH_SORT_INDEX(std::span<float> values, std::span<int> perm = {});
// Arithmetic mean; 0 for an empty set.
float MATH_MEAN(std::span<const float> values);

// Coriolis parameter f at a latitude (degrees).
float PHYS_CORIOLIS(float latitude);
// Beta-plane Coriolis parameter f(i) = f0 + beta (y(i) - y0) for every
// element of f (y must be at least as long as f).
void PHYS_CORIOLIS_BETA(std::span<const float> y, float y0, float latitude, std::span<float> f);
// Kinematic viscosity of fresh water (m^2/s) at T.
float PHYS_VISC_KINEMATIC(float T);
// Dynamic viscosity of water (kg/(m s)) at T and S.
float PHYS_VISC_DYNAMIC(float T, float S);
// Water density, linear form.
float PHYS_DENSITY_LINEAR(float T, float S);
// Water density, international equation of state (EOS-80) at atmospheric
// pressure.
float PHYS_DENSITY_UNESCO(float T, float S);
// Water density, Eckart form at atmospheric pressure.
float PHYS_DENSITY_ECKART(float T, float S);
// The EOS-80 density as used by the salinity search (fixed temperature
// first, searched salinity second, as ROOT_SECANT calls its function).
float PHYS_DENSITY_UNESCO_S(float T, float S);
// Curvature of the streamline through a point with velocity (u, v),
// q2 = u^2 + v^2, and velocity gradients ux, uy, vx, vy.
float PHYS_STREAMLINE_CURV(float u, float v, float q2, float ux, float uy, float vx, float vy);

}  // namespace vrx

// Small numerical helpers: dense LU solves, a secant root search, Lagrange
// interpolation in a sorted table, porous-flow (Forchheimer) resistance
// coefficients and NaN tests.
//
// All are stateless and re-entrant. Reals are 4-byte. Indices that the model
// keeps between calls (pivot rows, the Lagrange start index) are 1-based, as
// everywhere in the model.
#pragma once
#include <array>
#include <span>

namespace vrx {

// Dense n x n matrix stored by columns: element (i, j) at a[(j-1)*n + i-1].
// Crout decomposition with implicit partial pivoting. On return a holds L
// (unit diagonal, not stored) below the diagonal and U on and above it, rows
// permuted; indx(j) is the row swapped with row j at step j. status is 0, or
// -1 when a row is (nearly) zero, in which case a is left unchanged. A pivot
// smaller than 1e-8 in magnitude is replaced by 1e-8 with its own sign.
void LU_DECOMPOSE(int n, std::span<float> a, std::span<int> indx, int& status);
// Solves A x = b with the factors of LU_DECOMPOSE; b is replaced by x.
void LU_SUBSTITUTE(int n, std::span<const float> a, std::span<const int> indx, std::span<float> b);

// A function f(p, x): p a fixed parameter passed through, x the unknown.
using SecantFunction = float (*)(float p, float x);
// Secant search for f(p, x) = target from the start points x[0], x[1]; the
// estimate is left in x[2] and the last two residuals target - f in r.
// On return xtol is the last step, ftol the last residual and maxit the
// iteration at which the search stopped (the limit plus one when no test was
// met). The search also stops when the two residuals are equal, since the
// secant through them is then flat and gives no step; x[2] is then the last
// point evaluated.
void ROOT_SECANT(SecantFunction f, float target, float p, std::array<float, 3>& x,
                 std::array<float, 2>& r, float& xtol, float& ftol, int& maxit);

// Lagrange weights at xi in the ascending table x (n = x.size()), of order
// m = min(n-1, w.size()-1, mreq) (returned in m); ilo is the 1-based first
// table point of the stencil, kept by the caller between calls for each
// table (<= 0 forces a bisection search). Outside the table the first or
// last value is taken (no extrapolation). Order 0 takes the last table point
// not above xi.
void plagr_fit(std::span<const float> x, float xi, std::span<float> w, int mreq, int& m, int& ilo);
// Sum of w(j) y(ilo + j - 1), j = 1..m+1, with the weights of plagr_fit.
float plagr_eval(std::span<const float> y, std::span<const float> w, int m, int ilo);
// plagr_eval held within the two table values x(i) <= xi <= x(i+1) that
// bracket xi: next to a sharp change in a table the polynomial through the
// stencil swings far outside them. Order 0 and 1 are returned as they are.
float plagr_eval_within(std::span<const float> x, std::span<const float> y, std::span<const float> w, int m,
                        int ilo, float xi);

// Linear (a) and quadratic (b) resistance coefficients of flow through a
// porous mound of stone diameter d and porosity n.
void FORCHHEIMER_POWER_LAW(float d, float n, float& a, float& b);
void FORCHHEIMER_POROSITY_LAW(float nu, float g, float d, float n, float& a, float& b);

// NaN tests (x compares unequal to itself). Named apart from the standard
// library's isnan.
bool is_nan(float x);
bool ISNAN_B(float x);
bool ISNAN_DP(double x);

}  // namespace vrx

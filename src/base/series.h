// Series and vector utilities: smoothing of one-dimensional series in place,
// smoothing and averaging of magnitude/direction series, rotation of vector
// components and principal-axis statistics of two series.
//
// Values are 4-byte reals; directions are in radians except the rotation
// angle, which is in degrees. A vector of magnitude mag and direction dir has
// the components a = mag sin(dir), b = mag cos(dir).
#pragma once
#include <span>

namespace vrx {

// One pass of the end-corrected convolution filter with kernel k: each value
// becomes the kernel-weighted mean of the values the window covers inside the
// series (weights renormalised at the ends). An odd kernel is centred; an
// even one reaches m/2 points forward and m/2 - 1 back.
void SERIES_FILTER(std::span<const float> k, std::span<float> y);
// `passes` passes of the same filter with the box kernel 1/m.
void SERIES_SMOOTH(int passes, int m, std::span<float> y);
// Centred moving average whose window shrinks symmetrically at the ends (the
// first and last values stay). An even width is made odd by adding one and
// written back. A window wider than the series is narrowed to fit.
void MOVING_AVERAGE(int passes, int& width, std::span<float> y);
// The moving average applied to the two components of a magnitude/direction
// series; the directions come back in (-pi, pi].
void SERIES_SMOOTH_VEC(int passes, int& width, std::span<float> mag, std::span<float> dir);
// Magnitude and direction (in [0, 2 pi)) of the mean vector; 0 and 0 for an
// empty set.
void VECTOR_MEAN_DIR(std::span<const float> mag, std::span<const float> dir, float& mean_mag,
                     float& mean_dir);
// Turns the first n vectors (u, v) clockwise by angle degrees (expresses them
// in axes turned counter-clockwise by the angle); |angle| < 1e-4 does nothing.
// Parallel over the vectors.
void ROTATE_VECTOR(int n, float angle, std::span<float> u, std::span<float> v);
// Principal-axis statistics of the pair (x, y): direction of the major axis
// theta (radians) and theta + pi, principal variances major and minor, and
// the correlation. Fewer than two pairs give zeros (theta2 = pi); a series of
// zero variance gives correlation 0.
void SERIES_STATS2(std::span<const float> x, std::span<const float> y, float& theta,
                   float& theta2, float& major, float& minor, float& corr);

}  // namespace vrx

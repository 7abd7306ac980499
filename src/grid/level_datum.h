// The run's reference height. Every elevation the model holds (the bed,
// the water levels, the boundaries' levels) is held in metres above it, not
// above the user's datum: a 4-byte level resolves a few micrometres near
// its zero but 60 micrometres at 1,000 m, so a case whose ground lies far
// above its datum would otherwise move its water, fronts and
// bed in coarser steps than the same case at the datum. The height is a
// whole metre chosen once from the bed (LEVEL_DATUM_CHOOSE) and kept by a
// continued run (stored in its hot-start file); every elevation read is
// taken to it (LEVEL_IN, DEPTH_IN) and every one written is given back
// above the user's datum (LEVEL_OUT, DEPTH_OUT).
#pragma once
#include "base/arrays.h"

namespace vrx {

struct LEVEL_DATUM {
  double z = 0.0;  // the reference height, m above the user's datum
  // False: the run holds elevations above the user's datum (z = 0): it
  // continues a run of an earlier version, which held them so.
  bool allowed = true;
  // Given by the run continued (its hot-start file): kept, not chosen.
  bool kept = false;
  // The mean level (m above the user's datum) of the levels the run starts
  // from, where a file gives them; false where none does. Asked once the
  // grid is read.
  bool (*start_water)(double& mean) = nullptr;
};
inline LEVEL_DATUM level_datum;

// The reference height of a bed whose elevations span lowest..highest (m
// above the user's datum): the whole metre at or below the lowest where the
// whole bed stands above the datum, else the datum itself (the sea's levels
// stand near it). A cold start's level, 0 as the model holds it, is then
// the user's datum, or where the whole bed stands above the datum the
// reference height: every cell is dry either way, and the ghosts of the
// open boundaries and the start of a boundary's ramp stand just below the
// bed, as they do for a bed at the datum, not hundreds of metres below it.
inline double LEVEL_DATUM_CHOOSE(double lowest, double highest) {
  if (!(lowest <= highest) || lowest < 1.0) return 0.0;
  return static_cast<double>(static_cast<long long>(lowest));
}

// The reference height of a run whose whole bed stands above the datum
// (`bed_height`, from LEVEL_DATUM_CHOOSE) and that starts from levels whose
// mean is `water`: the whole metre at or below that mean. Levels are held
// near zero there, as a coastal case's are at its datum, and the run's
// rounding of them and of its residuals is the one it has at the datum.
inline double LEVEL_DATUM_NEAR_WATER(double bed_height, double water) {
  if (bed_height == 0.0 || !(water >= 1.0 && water < 1.0e6)) return bed_height;
  return static_cast<double>(static_cast<long long>(water));
}

// An elevation (level or bed, m above the user's datum) as the model holds
// it, and back; a depth below the user's datum as the model holds it, and
// back.
inline float LEVEL_IN(double z) { return static_cast<float>(z - level_datum.z); }
inline double LEVEL_OUT(float z) { return static_cast<double>(z) + level_datum.z; }
inline float DEPTH_IN(double d) { return static_cast<float>(d + level_datum.z); }
inline double DEPTH_OUT(float d) { return static_cast<double>(d) - level_datum.z; }

// Levels as the model holds them (times `scale`: 1 a level, the gravity a
// kinematic pressure), given in place above the user's datum; the dry
// cells' mark -999 stays.
inline void LEVELS_OUT(Array1<float>& v, float scale = 1.0f) {
  if (level_datum.z == 0.0) return;
  const double shift = static_cast<double>(scale) * level_datum.z;
  for (std::size_t i = 1; i <= v.size(); ++i)
    if (v(i) != -999.0f) v(i) = static_cast<float>(v(i) + shift);
}
// One level (a dry cell's -999 stays), and one bed as a depth below the
// user's datum.
inline float LEVEL_GIVEN(float z) { return z == -999.0f ? z : static_cast<float>(LEVEL_OUT(z)); }
inline float DEPTH_GIVEN(float zb) { return static_cast<float>(-LEVEL_OUT(zb)); }

}  // namespace vrx

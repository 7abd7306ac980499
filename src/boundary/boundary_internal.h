// Helpers shared by the boundary card readers, the summary and the set-ups.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/cards.h"
#include "boundary/boundary_data.h"

namespace vrx {

// A block of the boundary cards, read through the control file's block
// cursor. A block ends at one of its end cards; meeting the end of the
// file, "END_PARAMETERS", a new "BOUNDARY_BEGIN", or (for a sub-block)
// "BOUNDARY_END" before it stops the run, naming the block and the line it
// began on.
CARD_BLOCK bnd_block_start(std::string_view begin_card, std::initializer_list<std::string_view> end_cards,
                           bool sub_block = true);

// Values of the current card line after the card name (value number k from
// 1). A missing value or one that does not read as asked stops the run with
// the line and where it stands.
int bnd_card_int(int k = 1);
float bnd_card_float(int k = 1);
// The same, within the value's physical range (fatal, naming card and line).
float bnd_card_float(int k, const VALUE_RANGE& range);
std::string bnd_card_word(int k = 1);
// Whether the card line holds value k.
bool bnd_card_has(int k);

// Clamps into [lo, hi].
inline int bnd_clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Direction d (deg) of a card turned into the grid's frame: 90 - grid angle -
// d, brought into 0..360 by one addition or subtraction of 360.
float bnd_grid_direction(float d);
// The grid angle held now (degrees counter-clockwise; 0 without GRID_ANGLE).
float bnd_grid_angle();


// Degrees per radian and radians per degree, as the model's constants.
inline constexpr float BND_R2D = 57.29578f;
inline constexpr float BND_D2R = 0.017453292f;
// Cubic metres per cubic foot.
inline constexpr float BND_FT3 = 0.028316848f;

// The space-smoothing card names (iterations, widths) shared by the
// water-level, velocity and tidal-database sub-blocks; a width is never
// negative and an odd width becomes the next even one.
bool bnd_space_smooth_iter_card(std::string_view name);
bool bnd_space_smooth_width_card(std::string_view name);
int bnd_smoothing_width(int w);

// The grid-file id of active cell c, as messages name it (c itself when the
// grid keeps no active numbering).
int bnd_full_id(int c);
// "  Boundary ID: n  File: f  Path: p", the line that names a boundary in
// the set-up's messages.
std::string bnd_where(const BND_HEAD& r);

}  // namespace vrx

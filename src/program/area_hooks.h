// Wiring of the services that lower areas call in areas above them.
#pragma once

namespace vrx {

// Fills the grid's hooks: the dataset reader of the input readers and the
// flow clock. Called once before the flow set-up.
void AREA_HOOKS_SET();

}  // namespace vrx

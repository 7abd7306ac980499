// The grid module: grid cards and summary, the four grid readers (XMDF
// Cartesian "_grid.h5", ASCII ".cart", telescoping ".tel", 2dm mesh), the
// geometry set-up and the full-to-active cell maps. The data they fill is in
// grid/grid_data.h; the geometry helpers are in grid/geometry.h.
//
// Life of the module in a flow run: GRID_DEFAULTS, then GRID_CARDS for each
// grid card, then GRID_READ ("Reading Grid"), GEO_INIT (first step of
// "Initializing Modules") and GRID_SUMMARY.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "grid/grid_data.h"

namespace vrx {

// Output switches that the grid module reads (set by the output cards
// OUTPUT_ASCII_INPUT, GEOMETRY_OUTPUT, OUTPUT_CELL_TO_NODE, OUTPUT_CELL_TO_CELL
// and OUTPUT_NODE_TO_CELL; all off by default) and where the files go.
struct GRID_OUTPUT_SWITCHES {
  bool ascii_input = false;   // write "<prefix>_grid.cart"
  bool geometry = false;      // write "<dir><base>_geo.txt" (2dm)
  bool cell2node = false;     // write "<dir><base>_cell2node.txt" (2dm)
  bool cell2cell = false;     // write "<dir><base>_cell2cell.txt" (2dm)
  bool node2cell = false;     // write "<dir><base>_node2cell.txt" (2dm)
  std::string out_prefix;     // output path + control file base name; empty:
                              // the control file's directory and base name
};
inline GRID_OUTPUT_SWITCHES grid_output;

// Defaults of the grid settings, sizes and projection (before the cards).
void GRID_DEFAULTS();
// Card reader of the grid cards (card chain protocol of run/cards.h).
void GRID_CARDS(std::string_view card, bool& found);
// Grid summary to the screen and the diagnostic file; writes "_grid.cart"
// when OUTPUT_ASCII_INPUT is on.
void GRID_SUMMARY();
// Writes "<prefix>_grid.cart" of a Cartesian grid, with no message.
void GRID_CART_WRITE();
void GRID_CART_WRITE(const std::string& path);

// "Reading Grid": a telescoping file that exists makes the grid telescoping;
// otherwise the grid kind and the grid file's extension pick the reader.
void GRID_READ();
void GRID_CART_READ();   // ASCII ".cart"
void GRID_XMDF_READ();   // XMDF "_grid.h5"
void GRID_CART_SETUP();  // active cells, ghosts and connectivity of a Cartesian grid
// Stops the run, under the reader's headline for each axis, when a column or
// row of the Cartesian input (CART_COORDS_I, CART_COORDS_J) has no positive
// width.
void GRID_CART_CHECK_EDGES(const std::string& head_x, const std::string& head_y);
void GRID_TEL_READ();    // telescoping ".tel"
void GRID_2DM_READ();    // 2dm mesh with its connectivity and ghost cells
// "  Grid file: <file>, line <n> (element <i>)" for a mesh cell, the file
// alone for any other grid: the place of a cell in messages.
std::string GRID_CELL_WHERE(int i);

// The side opposite side 1..4 (north and south, east and west).
inline constexpr int SIDE_OPPOSITE[5] = {0, 3, 4, 1, 2};

// Geometry set-up after the grid has been read: GEO_METRICS (Cartesian and
// telescoping) or GEO_STENCIL (2dm), then the area statistics and the
// projection texts.
void GEO_INIT();
void GEO_METRICS();
void GEO_STENCIL();
// Owned faces of every active cell (FACE_OWN_COUNT, FACE_OWN_LIST): an
// interior face belongs to the lower id, a boundary face to its active cell.
void GEO_OWN_FACES();
// The 2dm geometry dump "<dir><base>_geo.txt" (written by GEO_STENCIL when
// GEOMETRY_OUTPUT is on).
void GEO_WRITE_DUMP(const std::string& path);

// Full-to-active maps. Full-grid fields hold NCELLS_FULL values (full id f at
// index f-1; vectors as (u, v) pairs), active fields NCELLS_D values (cell a
// at index a-1). -999 marks a full cell without a value.
// `what` names the input that gave the ids (a block and its card), for the
// message of an id outside the grid or of an inactive cell.
void GRID_FULL2ACT_ID(std::span<int> ids, std::string_view what = {});
void GRID_FULL2ACT_SCAL(std::span<const float> vfull, std::span<float> vact);
void GRID_FULL2ACT_VEC(std::span<const float> wfull, std::span<float> uact, std::span<float> vact);
// copy_all: copy every active cell; otherwise only cells with wet(a) true
// (wet: NCELLS_D flags, cell a at index a-1).
void GRID_ACT2FULL_SCAL(std::span<const float> vact, std::span<float> vfull, bool copy_all,
                        std::span<const int> iwet = {});
void GRID_ACT2FULL_VEC(std::span<const float> uact, std::span<const float> vact,
                       std::span<float> wfull, bool copy_all, std::span<const int> iwet = {});

// The control file's directory and base name ("runs/inlet/case"), the stem of
// the run's own files.
std::string grid_run_stem();

}  // namespace vrx

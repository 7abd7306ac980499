// The output side of a flow run: the output cards, the XMDF dataset
// writers, the output file set, the global XMDF output step, the ASCII super
// files, plot files and debug dumps. The data sets have their own headers:
// settings (out_settings.h), time lists and groups (out_timelist.h),
// observation cells (obscell.h) and save points (savept.h).
//
// Life in a flow run: OUT_DEFAULTS, OUT_CARDS for every card, OUT_FILES_INIT
// (file names, groups, removal of an earlier run's files), OUT_SUMMARY; then
// OUT_WRITE_STEP once before the time loop and after every step.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/arrays.h"
#include "output/obscell.h"
#include "output/out_settings.h"
#include "output/out_timelist.h"
#include "output/savept.h"

namespace vrx {

void OUT_DEFAULTS();
void OUT_CARDS(std::string_view card, bool& found);
// The physical range of the numbers of the output cards, stated once beside
// their reader: "OUTPUT_INTERVAL", "OBSERVATION_INCREMENT", "SAVE_POINT"
// (a coordinate) and "STATISTICS" (start, end or interval).
struct VALUE_RANGE;
const VALUE_RANGE* out_card_range(std::string_view row);

// The datasets written to `file` from here to OUT_XMDF_RELEASE go into it
// opened once (the records of one moment, such as a debug dump), as one
// change of the file; OUT_XMDF_RELEASE closes it.
void OUT_XMDF_HOLD(const std::string& file);
void OUT_XMDF_RELEASE();
// One time step of one dataset: the file and the dataset are created when
// absent. mask 1: every active cell carries its value; otherwise only wet
// cells, dry ones -999.
void OUT_XMDF_SCAL(const std::string& file, std::string_view group_path, std::string_view name,
                   const Array1<float>& values, std::string_view units, float time_hours, int mask);
void OUT_XMDF_VEC(const std::string& file, std::string_view group_path, std::string_view name,
                  const Array1<float>& vx, const Array1<float>& vy, std::string_view units,
                  float time_hours, int mask);

// Currents as written. A wet cell holding more than the drying depth
// carries its velocity. A wet cell holding no more is a film (the thin edge of
// a front running onto dry land, or flats falling dry): the step gives it the
// velocity of the water flowing into it, not a speed of its own, and it is
// written at rest. Dry cells are -999. On a mesh a node takes the mean over
// its cells that hold more than the drying depth; a node whose wet cells are
// all films is at rest; a node without a wet cell is -999.
bool OUT_CELL_FLOWS(int i);
void OUT_XMDF_CURRENT(const std::string& file, std::string_view group_path, std::string_view name,
                      const Array1<float>& vx, const Array1<float>& vy, std::string_view units,
                      float time_hours);
// A speed (a current's magnitude) written as OUT_XMDF_CURRENT writes currents.
void OUT_XMDF_SPEED(const std::string& file, std::string_view group_path, std::string_view name,
                    const Array1<float>& speed, std::string_view units, float time_hours);

void OUT_FILES_INIT();
// The files the output of this run will write (or, on a cold start, remove
// as an earlier run's), as the cards have set it, before OUT_FILES_INIT:
// each with what writes it. Groups with a time list are counted whether or
// not the run computes their fields.
// Files of one `share` key other than empty (the output groups and their
// solution file) are one file by design.
struct OUT_PLANNED_FILE {
  std::string path;
  std::string what;
  std::string share;
  bool written = true;  // false: the run only removes it (an earlier run's)
};
std::vector<OUT_PLANNED_FILE> OUT_FILES_PLANNED();
// A continued run's XMDF output files (solution groups, statistics, the
// debug dump) cut back to their last whole steps at or before `hours`; a
// file that cannot be read whole stops the run naming it.
void OUT_FILES_CUT(double hours);
// A continued run: every group skips the times already past at `hours` and
// those after it that its own file already holds, `last_of_group[k]` (h;
// -1 none, and for a group past the end of the list). The time `hours`
// itself is left to each dataset (OUT_HELD_READ).
void OUT_GROUPS_RESUME(double hours, const std::vector<double>& last_of_group);
// A continued run: the last time each dataset of the run's XMDF output
// files (the groups' and the statistics') holds, read from the dataset
// itself, into out_settings.held_last.
void OUT_HELD_READ();
// The earliest of those last times over the datasets of one output file;
// 1e30 when the file holds none.
double OUT_HELD_EARLIEST(const std::string& file);
void OUT_SUMMARY();
void OUT_ANNOUNCE(bool& announced);
void OUT_XMDF_GLOBAL(bool& announced);
// Derived fields of the output over the active cells (false, and nothing
// written, when the run has not sized their sources): the last step's
// volume residual in per cent of each cell's water; the x derivative of
// (dux, dvx) and the y derivative of (duy, dvy) by the flow's gradient
// operator; the streamline curvature of the current (1/m).
bool OUT_VOLUME_ERROR(Array1<float>& pct);
bool OUT_VELOCITY_CURVATURES(Array1<float>& uxx, Array1<float>& uyy, Array1<float>& vxx, Array1<float>& vyy);
bool OUT_STREAMWISE_CURVATURE(Array1<float>& curv);
void OUT_WRITE_STEP();
// The bed change since the start of the run (m) over the active cells, with
// what the 4-byte bed could not take of it; false (nothing set) when the run
// keeps no starting bed (no sediment transport).
bool OUT_MORPH_CHANGE(Array1<float>& dzb);

// ASCII super-file sets. The prefix is the control file's directory and base
// name; the super file is prefix + "_sol.sup", the cell-centre point file
// prefix + ".xy" and each dataset prefix + "_" + short name + ".dat". A dataset
// file is created with its header (and listed in the super file) at its first
// output of a cold-started run or whenever it is missing; every later call
// appends one "TS" block before the closing "ENDDS".
std::string OUT_ASCII_PREFIX();
void OUT_ASCII_RESET();
void OUT_SUPER_CREATE(const std::string& prefix);
void OUT_XY_WRITE(const std::string& prefix, const std::string& base);
void OUT_ASCII_SCAL(const std::string& prefix, std::string_view name, std::string_view shortname,
                    const Array1<float>& values);
void OUT_ASCII_VEC(const std::string& prefix, std::string_view name, std::string_view shortname,
                   const Array1<float>& vx, const Array1<float>& vy);
void OUT_SUPER_ASCII(bool& announced);
// A continued run: every dataset file of the super file cut back to its
// last time step at or before `hours`, the time it goes on from.
void OUT_ASCII_RESUME(double hours);
// The tail of a text output file that holds its last line beginning with
// `mark` and at least `ahead` bytes before it (the whole file when no line
// does), read back from the file's end only; `from` is where the tail
// begins in the file.
std::string OUT_TEXT_TAIL(const std::string& file, std::string_view mark, std::uintmax_t& from,
                          std::size_t ahead = 0);

// Point-block plot files: the block file (rewritten at every even step) and
// the history file (one zone every 12th step).
void OUT_TECPLOT_DAT();
void OUT_TECPLOT_HIS();
void OUT_TECPLOT_RESET();
// A continued run: the history file cut back to its last zone at or before
// `hours`, the time it goes on from.
void OUT_TECPLOT_RESUME(double hours);

// Appends the fields of a failed step as "_Debug" datasets to the
// diagnostic XMDF file (one time step per dump); never stops the run.
void DEBUG_DUMP();
// The ASCII part of the dump (meshes of polygonal cells with super files on).
void DEBUG_DUMP_ASCII();

}  // namespace vrx

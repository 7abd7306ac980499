// Guards of a flow run's files: what the run writes is held against what it
// reads before anything is written, and a run stopped by a signal leaves a
// hot-start file of the time it reached.
#pragma once
#include <string>

namespace vrx {

// At set-up, after the card loop and before any file is deleted or
// written: every file the run will write (solution files, statistics,
// hot-start files, save points, observation cells, structure and dredging
// records, the diagnostic file and debug dump, the wave model's outputs in a
// coupled run) is compared, by its real path, with every file the run reads
// (the control file, the grid and every file a card names, the wave
// simulation file and the files it names). A file on both sides stops the
// run naming the two cards. One pair is allowed: a continued run may write
// its hot-start file over the hot-start file it started from (not over an
// initial condition of levels and currents), which it has read whole before
// its first step; the file is replaced whole, never in part.
// The diagnostic file is written first of them, with the reports that
// waited for it (see diag_pending_start), once it is known to be no file
// the run reads or otherwise writes and this run holds its lock.
void RUN_FILES_CHECK();

// A fatal report before the set-up holds the diagnostic file (a card that
// stops the run, another run holding a file): the reports so far go to the
// diagnostic file the run would keep when it is no file the run is known to
// read or write besides (the control file, every existing file a card
// names) and this run can take its lock; else they stay on the screen
// alone (and nothing goes into another run's diagnostic file).
void RUN_DIAG_AT_EARLY_STOP();

// The file a run stopped by a signal writes its state to:
// "<control file>_Stop_Hot_Start.h5" beside the control file, or
// "<hot-start file>_Stop_Hot_Start.h5" beside the run's hot-start file
// where HOT_START_OUTPUT_FILE puts that in another folder (for a run writing
// none, "<control file>_Stop_Hot_Start.h5" where OUTPUT_PATH puts its
// solution files), so that nothing goes beside a control file whose cards
// send every output elsewhere; "..._Stop_Hot_Start_2.h5" when the first is
// the file the run
// continues from (so that a stopped run can be continued and stopped
// again). Never the run's own hot-start file: that keeps the times the
// cards ask for.
std::string RUN_STOP_HOT_START_FILE();

// The end of a flow run stopped by a signal between two steps (the records
// of the last step written): writes the hot-start file of the time reached
// when at least one step ran, and reports the signal, the simulated time
// reached and the file to continue from.
void FLOW_RUN_STOPPED(int sig);

}  // namespace vrx

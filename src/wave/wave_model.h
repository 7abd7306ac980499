// The spectral wave model's main routine and what it takes of the run.
//
// Wave-alone run (run mode 1): one call reads the simulation file named in
// its settings and every input, then solves and writes one wave field
// per spectrum of the spectrum file. Coupled run (run mode 3): the first
// call does that set-up and one spectrum; every later call processes the
// next spectrum of the still-open file (the coupling writes water level,
// currents and bed into the data set of wave/wave_grid_data.h before the
// call and reads the results after it). The steps of the driver are in
// wave/wave_driver.h.
#pragma once

#include <string>

namespace vrx {

// What the wave model takes from the program that runs it: the program of a
// wave run alone, or the coupling of a flow run with inline waves, fills it
// before the first call.
struct WAVE_RUN_SETTINGS {
  bool coupled = false;            // the flow model calls it once a steering step, one spectrum a call
  float steering_interval = 3.0f;  // s between two coupled wave runs
  int steering_counter = 0;        // steering steps done before the first call (0: a run from its start)
  bool depth_dataset = false;      // the coupled XMDF output carries the depth the flow hands over
  std::string wave_path;           // folder of the wave simulation file
  std::string sim_file;            // the wave simulation file ("": none, defaults)
  std::string sim_named_by;        // what named it, for messages ("": the command line)
  // A coupled run holds its elevations in metres above the flow's reference
  // height `datum` (m above the user's datum): the depths the wave model
  // reads (below the user's datum) are taken below it, the depths and
  // levels it writes are given back against the user's datum. `rest_level`
  // is the still water the first wave run stands in (held above the
  // reference height): the flow's level where the set-up stands.
  // With `rest_at_datum` the set-up stands at the user's datum instead
  // where the grid holds water there (a run continued from a later time,
  // whose first part stood its set-up there); rest_level becomes it.
  double datum = 0.0;
  float rest_level = 0.0f;
  bool rest_at_datum = false;
};
inline WAVE_RUN_SETTINGS wave_settings;

void WAVE_MODEL();
// Where a stop signal ended a wave run alone, for the run's last message:
// within the march of a spectrum (that spectrum not written) or between two
// of them, with the spectra written.
std::string wave_stop_place();
// A coupled run whose first wave run comes after `n` others (a hot start):
// the set-up of its first call skips the n spectra they would have used.
void WAVE_MODEL_SKIP_SPECTRA(int n);
// The set-up of a coupled run continued from a hot-start file after
// `runs_done` wave runs: the first call's set-up without a spectrum, the
// spectrum file past the spectra those runs used; the next call processes
// the spectrum of run runs_done + 1.
void WAVE_MODEL_RESUME(int runs_done);

}  // namespace vrx

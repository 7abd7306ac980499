// Program entry: command line or prompts, run mode and file names, banner.
#pragma once

namespace vrx {

// Runs the program with the command-line arguments; returns the exit status.
int MAIN__(int argc, char** argv);
// Reads the command line (or the keyboard when there are no arguments) and
// fixes the run mode, the steering interval, the flow-to-wave rules and the
// run-file names.
void RUN_ARGS(int argc, char** argv);
// Writes the banner to the screen and starts a new diagnostic file with it.
void RUN_BANNER();

}  // namespace vrx

// Shared part of the reader harnesses: each input is written to a file of
// the reader's extension in a scratch directory of the process, and a fatal
// report (which ends a run of the program) ends only that input: the
// diagnostics' fatal hook throws, the harness catches. Everything else a
// reader does wrong (a sanitizer report, an uncaught exception, a hang, an
// allocation above libFuzzer's limit, an exit without a report) is a finding.
#pragma once
#include <omp.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/diag.h"

namespace vrx::fuzz {

struct Stop {};

[[noreturn]] inline void stop() { throw Stop{}; }

// Once per process: scratch directory as working directory (readers and
// writers use names relative to it), diagnostics on the screen only, one
// thread (a fatal report from a parallel loop could not be caught).
inline void setup() {
  const auto dir = std::filesystem::temp_directory_path() / ("vrx_fuzz_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  diag_file_data.diag_file.clear();
  diag_settings.fatal_hook = stop;
  omp_set_num_threads(1);
}

// The input as a file named `name` in the scratch directory; its path.
inline std::string put(const uint8_t* data, std::size_t size, const std::string& name) {
  std::ofstream(name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                               static_cast<std::streamsize>(size));
  return (std::filesystem::current_path() / name).string();
}

template <class F>
void run(F&& f) {
  try {
    f();
  } catch (const Stop&) {
  }
}

}  // namespace vrx::fuzz

#define VRX_FUZZ_SETUP                                          \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {          \
    vrx::fuzz::setup();                                         \
    return 0;                                                   \
  }

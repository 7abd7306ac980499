// Stand-ins for the output, statistics and hot-start area (src/output), which
// replaces this file with its cards, writers, statistics and hot start.
#include "program/stubs.h"
#include "base/run_files.h"

namespace vrx {

void HOTSTART_DEFAULTS() {
  hotstart = HOTSTART_SETTINGS{};
  hotstart.hs_file = run_files.flow_path + "Hot_Start.h5";
}
void OUT_DEFAULTS() { out_settings = OUT_SETTINGS{}; }
void STAT_DEFAULTS() {}
void HOTSTART_CARDS(std::string_view, bool& found) { found = false; }
void OUT_CARDS(std::string_view, bool& found) { found = false; }
void STAT_CARDS(std::string_view, bool& found) { found = false; }
void OUT_FILES_INIT() {}
void OBSCELL_INIT() {}
void SAVEPT_INIT() {}
void STAT_INIT() {}
void OUT_SUMMARY() {}
void STAT_SUMMARY() {}
void HOTSTART_SUMMARY() {}
void INITCOND_READ() {}
void HOTSTART_INIT() {}
void HOTSTART_WRITE() {}
void OUT_WRITE_STEP() {}
void STAT_UPDATE() {}
void SAVEPT_CLOSE() {}

}  // namespace vrx

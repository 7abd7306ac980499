// Point-block plot files: a block file that always holds the latest field of
// the run and a history file that gains one zone every 12th step. Every cell,
// active and ghost, is one point in the active numbering; each variable is
// one block of values, five to a line in 1P,E14.6 (integers in I14).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "output/hotstart.h"
#include "output/output.h"

namespace vrx {

namespace {

// Whether this run has started the history file yet (a continued run
// appends to the history of the run it continues).
bool& his_started() {
  static bool started = false;
  return started;
}

void header(std::ostream& os) {
  os << "title= \"VRX2D Results\"\n";
  os << "variables = \"x\",\"y\",\"u\",\"v\",\n";
  os << "\"uv\",\"h\",\"zs\",\"zb\",\"taub\",\"vis\",\"iwet\"\n";
}

void block(std::ostream& os, const Array1<float>& a, int n, float scale = 1.0f) {
  const int have = static_cast<int>(a.size());
  for (int i = 1; i <= n; ++i) {
    os << fmt_E(i <= have ? a(i) * scale : 0.0f, 14, 6);
    if (i % 5 == 0 || i == n) os << '\n';
  }
}

void blocks(std::ostream& os) {
  const int n = grid_sizes.NCELLS_D;
  os << "i = " << n << '\n';
  const FLOW_STATE& f = flow;
  block(os, grid.x, n);
  block(os, grid.y, n);
  block(os, f.u, n);
  block(os, f.v, n);
  block(os, f.uv, n);
  block(os, f.h, n);
  block(os, f.p, n, flow_settings.gravinv);
  block(os, grid.zb, n);
  block(os, fric.taub, n);
  block(os, f.vis, n);
  const int have = static_cast<int>(f.iwet.size());
  for (int i = 1; i <= n; ++i) {
    os << fmt_I(i <= have ? f.iwet(i) : 0, 14);
    if (i % 5 == 0 || i == n) os << '\n';
  }
}

void close_checked(std::ofstream& os, const std::string& file) {
  os.close();
  if (os.fail()) DIAG_ERROR("Could not write output file " + file);
}

}  // namespace

void OUT_TECPLOT_RESET() { his_started() = false; }

void OUT_TECPLOT_DAT() {
  const std::string& file = out_settings.tecplot_dat;
  std::ofstream os(file, std::ios::trunc);
  if (!os) DIAG_ERROR("Could not open output file " + file);
  header(os);
  os << "zone f=block,\n";
  blocks(os);
  close_checked(os, file);
}

void OUT_TECPLOT_HIS() {
  const std::string& file = out_settings.tecplot_his;
  // Opened where first needed: afresh on a cold start, appended otherwise.
  const bool fresh = !his_started() && hotstart.coldstart;
  his_started() = true;
  const float hours = flow_clock.TIME_SEC / 3600.0f;
  const std::string zone = "zone t=\"" + free_real(hours) + "\",    f=block,\n";
  if (!fresh) {
    // A continued run's first zone replaces a last zone of the same time.
    std::string text;
    {
      std::ifstream is(file, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
    }
    const auto z = text.rfind("\nzone t=");
    if (z != std::string::npos && text.compare(z + 1, zone.size(), zone) == 0) {
      const auto title = text.rfind("title=", z);
      if (title != std::string::npos && (title == 0 || text[title - 1] == '\n')) {
        std::error_code ec;
        std::filesystem::resize_file(file, title, ec);
        if (ec) DIAG_ERROR("Could not write output file " + file);
      }
    }
  }
  std::ofstream os(file, fresh ? std::ios::trunc : std::ios::app);
  if (!os) DIAG_ERROR("Could not open output file " + file);
  header(os);
  os << zone;
  blocks(os);
  close_checked(os, file);
}

}  // namespace vrx

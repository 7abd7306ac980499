// Unstructured tidal databases: a triangle mesh in fort.14 layout with a
// ".tdb" file of harmonic constants per mesh node.
//
// Only the part of the mesh around the boundary is used. The window starts as
// the bounding box of the boundary points and widens until every point that
// lies in the mesh at all lies in a kept element (a short boundary inside
// large elements, or a boundary along a meridian, has no mesh node inside its
// own box). The ".tdb" is then scanned once: a node that is not wanted costs
// one integer and two skipped lines, and the scan ends at the last wanted
// node. Values are interpolated as the complex number A e^{i phi}, so that
// phases on either side of 0/360 degrees average correctly.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "boundary/tidal_database.h"
#include "interp/boundary_interp.h"
#include "readers/free_format.h"
#include "readers/readers.h"
#include "readers/readers_messages.h"

namespace vrx {

namespace {

constexpr float kRadPerSecToDegPerHour = 206264.8f;
constexpr float kUnstructNoData = -999.0f;

bool unstruct_starts_with(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

// `line`: the line the failed read started on (default: where it stopped).
[[noreturn]] void tdb_read_fail(const FreeFormatFile& f, std::string_view what, int line = 0) {
  DIAG_ERROR("Problem reading tidal database file: " + f.name(),
             "  Line: " + std::to_string(line > 0 ? line : f.line_number()),
             std::string("  Expected: ") + std::string(what));
}

// Reads `v` from one line: the values must all stand on the line the read
// starts on (each node block is exactly three lines).
void read_line_values(FreeFormatFile& f, std::span<float> v, std::string_view what) {
  f.begin();
  float first = 0.0f;
  if (v.empty()) {
    if (!f.skip_line()) tdb_read_fail(f, what);
    return;
  }
  if (f.get(first) != 0) tdb_read_fail(f, what);
  const int line = f.line_number();
  v[0] = first;
  if (v.size() > 1 && f.get(v.subspan(1)) != 0) tdb_read_fail(f, what, line);
  if (f.line_number() != line) tdb_read_fail(f, what, line);
}

void allocate(TDB_CONSTITUENTS& c, int npts, bool velocities) {
  const std::size_t n = static_cast<std::size_t>(std::max(npts, 0));
  const std::size_t m = static_cast<std::size_t>(c.ncons);
  c.con_amp.assign(n, m, 0.0f);
  c.con_phase.assign(n, m, 0.0f);
  if (velocities) {
    c.con_u_amp.assign(n, m, 0.0f);
    c.con_u_phase.assign(n, m, 0.0f);
    c.con_v_amp.assign(n, m, 0.0f);
    c.con_v_phase.assign(n, m, 0.0f);
  } else {
    c.con_u_amp.clear();
    c.con_u_phase.clear();
    c.con_v_amp.clear();
    c.con_v_phase.clear();
  }
}

// Amplitude and phase (degrees, [0, 360)) of sum_k w_k A_k e^{i phi_k}.
void complex_mean(int kind, const int* node, const float* w, const Array2<float>& a,
                  const Array2<float>& p, int c, float& amp, float& phase) {
  constexpr float d2r = 0.017453292f;
  float re = 0.0f, im = 0.0f;
  for (int k = 0; k < kind; ++k) {
    const float ak = a(node[k], c), pk = p(node[k], c) * d2r;
    re += w[k] * ak * std::cos(pk);
    im += w[k] * ak * std::sin(pk);
  }
  amp = std::sqrt(re * re + im * im);
  if (amp == 0.0f) {
    phase = 0.0f;
    return;
  }
  phase = std::atan2(im, re) * 57.29578f;
  if (phase < 0.0f) phase += 360.0f;
  if (phase >= 360.0f) phase -= 360.0f;
}

}  // namespace

void TIDAL_DB_TDB_READ(const std::string& file, int nsub, const Array1<int>& node_map,
                       int con_req_count, const Array1<std::string>& con_req_names,
                       bool velocities, TDB_CONSTITUENTS& out) {
  if (!reader_file_exists(file)) DIAG_ERROR("Could not find tidal database file: " + file);
  FreeFormatFile f;
  if (!f.open(file, "TIDAL_DATABASE_BEGIN block (tidal database)", input_bytes::dataset)) DIAG_ERROR("Could not find tidal database file: " + file);
  int n = 0;
  f.begin();
  if (f.get(n) != 0 || n < 0) tdb_read_fail(f, "the number of constituents");
  if (n > TDB_MAX_CONSTITUENTS)
    DIAG_ERROR("Maximum number of constituents exceeded in", "Tidal Database File: " + file);
  std::vector<std::string> names(static_cast<std::size_t>(n));
  std::vector<float> speeds(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    float freq = 0.0f, fnod = 0.0f, eq = 0.0f;
    std::string name;
    f.begin();
    if (f.get(freq) != 0 || f.get(fnod) != 0 || f.get(eq) != 0 || f.get(name) != 0)
      tdb_read_fail(f, "frequency, nodal factor, equilibrium argument and name");
    names[k] = name.substr(0, 6);
    speeds[k] = freq * kRadPerSecToDegPerHour;
  }
  int nnodes = 0;
  f.begin();
  if (f.get(nnodes) != 0 || nnodes < 0) tdb_read_fail(f, "the number of nodes");

  // Constituents returned: all in file order, or the requested ones.
  std::vector<int> sel;
  if (con_req_count <= 0) {
    for (int k = 0; k < n; ++k) sel.push_back(k);
  } else {
    for (int r = 1; r <= con_req_count && r <= static_cast<int>(con_req_names.size()); ++r) {
      const std::string want = con_req_names(r).substr(0, 6);
      const auto it = std::find(names.begin(), names.end(), want);
      if (it == names.end()) {
        DIAG_WARNING("Constituent " + want + " missing", "  Skipping constinutent");
        continue;
      }
      sel.push_back(static_cast<int>(it - names.begin()));
    }
  }
  out.ncons = static_cast<int>(sel.size());
  out.con_name.assign(sel.size());
  out.con_speed.assign(sel.size());
  for (std::size_t c = 0; c < sel.size(); ++c) {
    out.con_name(c + 1) = names[sel[c]];
    out.con_speed(c + 1) = speeds[sel[c]];
  }
  allocate(out, nsub, velocities);

  // Node scan.
  std::vector<float> level(2 * static_cast<std::size_t>(n)), vel(level.size());
  auto store = [&](const std::vector<float>& v, Array2<float>& a, Array2<float>& p, int m) {
    for (std::size_t c = 0; c < sel.size(); ++c) {
      a(m, c + 1) = v[2 * sel[c]];
      p(m, c + 1) = v[2 * sel[c] + 1];
    }
  };
  auto missing = [&](int m) {
    DIAG_ERROR("Node missing from tidal database file: " + file,
               "  Node: " + std::to_string(node_map(m)));
  };
  const int quarter = nnodes >= 4 ? nnodes / 4 : 0;
  int m = 1;
  for (int k = 1; k <= nnodes && m <= nsub; ++k) {
    int node = 0;
    f.begin();
    if (f.get(node) != 0) tdb_read_fail(f, "a node number");
    if (quarter > 0 && k % quarter == 0)
      screen_line("Percent Read: " + fmt_F(100.0 * k / nnodes, 5, 1));
    if (node == node_map(m)) {
      f.backspace();
      f.begin();
      int again = 0;
      if (f.get(again) != 0) tdb_read_fail(f, "a node number");
      const int line = f.line_number();
      const char* what = "the water-level amplitudes and phases";
      if (n > 0 && f.get(std::span<float>(level)) != 0) tdb_read_fail(f, what, line);
      if (f.line_number() != line) tdb_read_fail(f, what, line);
      store(level, out.con_amp, out.con_phase, m);
      if (velocities) {
        read_line_values(f, vel, "the x-velocity amplitudes and phases");
        store(vel, out.con_u_amp, out.con_u_phase, m);
        read_line_values(f, vel, "the y-velocity amplitudes and phases");
        store(vel, out.con_v_amp, out.con_v_phase, m);
      } else if (!f.skip_line() || !f.skip_line()) {
        tdb_read_fail(f, "the two velocity lines of a node");
      }
      ++m;
    } else if (node > node_map(m)) {
      missing(m);  // blocks follow the mesh's node order
    } else if (!f.skip_line() || !f.skip_line()) {
      tdb_read_fail(f, "the two velocity lines of a node");
    }
  }
  if (m <= nsub) missing(m);
}

void TIDAL_DB_INTERP_PTS(int npts, const Array2<int>& idx, const Array2<float>& wgt,
                         const TDB_CONSTITUENTS& nodes, TDB_CONSTITUENTS& pts) {
  const bool vel = !nodes.con_u_amp.empty() && !pts.con_u_amp.empty();
  for (int c = 1; c <= nodes.ncons; ++c) {
    for (int p = 1; p <= npts; ++p) {
      const int kind = idx(1, p);
      if (kind != 3) {
        pts.con_amp(p, c) = pts.con_phase(p, c) = kUnstructNoData;
        if (vel) {
          pts.con_u_amp(p, c) = pts.con_u_phase(p, c) = kUnstructNoData;
          pts.con_v_amp(p, c) = pts.con_v_phase(p, c) = kUnstructNoData;
        }
        continue;
      }
      const int node[3] = {idx(2, p), idx(3, p), idx(4, p)};
      const float w[3] = {wgt(1, p), wgt(2, p), wgt(3, p)};
      complex_mean(3, node, w, nodes.con_amp, nodes.con_phase, c, pts.con_amp(p, c),
                   pts.con_phase(p, c));
      if (vel) {
        complex_mean(3, node, w, nodes.con_u_amp, nodes.con_u_phase, c, pts.con_u_amp(p, c),
                     pts.con_u_phase(p, c));
        complex_mean(3, node, w, nodes.con_v_amp, nodes.con_v_phase, c, pts.con_v_amp(p, c),
                     pts.con_v_phase(p, c));
      }
    }
  }
}

void TIDAL_DB_UNSTRUCT_READ(const std::string& name, const std::string& path, int npts,
                            const Array1<double>& x, const Array1<double>& y, int con_req_count,
                            const Array1<std::string>& con_req_names, bool velocities,
                            TDB_CONSTITUENTS& out) {
  std::string base;
  if (unstruct_starts_with(name, "EC2001")) {
    base = "ec2001";
  } else if (unstruct_starts_with(name, "ENPAC2003")) {
    base = "enpac2003";
  } else {
    DIAG_ERROR("Unknown unstructured tidal database name: " + name,
               "  Accepted names: EC2001, ENPAC2003");
  }
  const std::string grd = path + base + ".grd", tdb = path + base + ".tdb";

  screen_line(" Reading Tidal Database Grid ...");
  int ne = 0, np = 0;
  Array1<double> xn, yn;
  Array1<float> zn;
  Array2<int> conn;
  ADCIRC_GRID_READ(grd, ne, np, xn, yn, zn, conn);
  screen_line(free_line("  Elements: " + free_int(ne) + " Nodes: " + free_int(np)));

  // Window: the points' bounding box, widened to the elements holding the
  // points it misses.
  double xa = INFINITY, xb = -INFINITY, ya = INFINITY, yb = -INFINITY;
  for (int p = 1; p <= npts; ++p) {
    xa = std::min(xa, x(p)); xb = std::max(xb, x(p));
    ya = std::min(ya, y(p)); yb = std::max(yb, y(p));
  }
  int nes = 0, nps = 0;
  Array1<double> xs, ys;
  Array1<float> zs;
  Array2<int> conns;
  Array1<int> node_map;
  Array2<int> idx;
  Array2<float> wgt;
  for (;;) {
    screen_line(" Extracting Subgrid ...");
    ADCIRC_SUBGRID(ne, np, xn, yn, zn, conn, xa, xb, ya, yb, nes, nps, xs, ys, zs, conns, node_map);
    screen_line(free_line("  Elements: " + free_int(nes) + " Nodes: " + free_int(nps)));
    screen_line(" Calculating Interpolation Coefficients ...");
    INTERP_COEF_TRI2PTS(nes, nps, xs, ys, conns, npts, x, y, 1.0e20f, idx, wgt);
    std::vector<int> miss;
    for (int p = 1; p <= npts; ++p)
      if (idx(1, p) != 3) miss.push_back(p);
    if (miss.empty()) break;
    // Which of the missed points lie in the mesh at all, and in which element.
    const int nm = static_cast<int>(miss.size());
    Array1<double> xm(nm), ym(nm);
    for (int k = 1; k <= nm; ++k) {
      xm(k) = x(miss[k - 1]);
      ym(k) = y(miss[k - 1]);
    }
    Array2<int> fidx;
    Array2<float> fwgt;
    INTERP_COEF_TRI2PTS(ne, np, xn, yn, conn, nm, xm, ym, 1.0e20f, fidx, fwgt);
    bool grown = false;
    for (int k = 1; k <= nm; ++k) {
      if (fidx(1, k) != 3) continue;
      for (int v = 2; v <= 4; ++v) {
        const int nd = fidx(v, k);
        if (xn(nd) < xa || xn(nd) > xb || yn(nd) < ya || yn(nd) > yb) grown = true;
        xa = std::min(xa, xn(nd)); xb = std::max(xb, xn(nd));
        ya = std::min(ya, yn(nd)); yb = std::max(yb, yn(nd));
      }
    }
    if (!grown) break;
  }
  zs.clear();

  screen_line(" Reading Tidal Database: " + tdb);
  TDB_CONSTITUENTS nodes;
  TIDAL_DB_TDB_READ(tdb, nps, node_map, con_req_count, con_req_names, velocities, nodes);

  out.ncons = nodes.ncons;
  out.con_name = nodes.con_name;
  out.con_speed = nodes.con_speed;
  allocate(out, npts, velocities);
  screen_line(" Interpolating Tidal Constituents ...");
  TIDAL_DB_INTERP_PTS(npts, idx, wgt, nodes, out);
}

}  // namespace vrx

// Triangular-mesh files in the fort.14 layout (grid) and the fort.63 and
// fort.64 layouts (water level and velocity at every node, one time level
// after another).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "readers/readers.h"
#include "readers/readers_messages.h"

namespace vrx {

namespace {

// Status of a failed value as the "ierr=" lines give it: -1 end of file,
// 1 a value that does not read (a "/" ending the read counts as one).
int ierr_of(int st) { return st == -1 ? -1 : 1; }

// At end of file (-1) the value was wanted on the line after the last one counted, hence the + 1;
// any other failure is reported on the current line.
int failed_line(const FreeFormatFile& f, int status) {
  return status == -1 ? f.line_number() + 1 : f.line_number();
}

[[noreturn]] void grid_read_fail(const FreeFormatFile& f, int st) {
  DIAG_ERROR("Problem reading ADCIRC grid file: ", f.name(),
             "  line " + std::to_string(failed_line(f, st)));
}

}  // namespace

// Reads title, counts, nodes and elements in file order into growing vectors, then hands
// everything over at the end. A failure stops in DIAG_ERROR before any output argument has been
// changed.
void ADCIRC_GRID_READ(const std::string& file, int& ne, int& np, Array1<double>& x,
                      Array1<double>& y, Array1<float>& z, Array2<int>& conn) {
  if (!reader_file_exists(file)) DIAG_ERROR("Could not find ADCIRC grid file: ", file);
  FreeFormatFile f;
  if (!f.open(file, "PARENT block (ADCIRC grid)", input_bytes::grid)) DIAG_ERROR("Could not find ADCIRC grid file: ", file);
  if (!f.skip_line()) grid_read_fail(f, -1);  // title
  int st = 0, n_e = 0, n_p = 0;
  f.begin();
  // Elements come before nodes in the header. The || chain stops at the first failure, so st holds
  // the status of the value that failed.
  if ((st = f.get(n_e)) != 0 || (st = f.get(n_p)) != 0) grid_read_fail(f, st);
  if (n_e < 0 || n_p < 0)
    DIAG_ERROR("Problem reading ADCIRC grid file: ", file, "  line " + std::to_string(f.line_number()),
               "  Negative number of elements or nodes");
  // Nodes and elements are stored as they are read: counts from a damaged
  // header end at the file's end with its line, never size the arrays.
  std::vector<double> xv, yv;
  std::vector<float> zv;
  for (int k = 1; k <= n_p; ++k) {
    // The id has to read but is not stored: a node's number is its position k in the list, and the
    // connectivity refers to that number.
    int id = 0;
    double xk = 0.0, yk = 0.0;
    float zk = 0.0f;
    f.begin();
    if ((st = f.get(id)) != 0 || (st = f.get(xk)) != 0 || (st = f.get(yk)) != 0 ||
        (st = f.get(zk)) != 0)
      grid_read_fail(f, st);
    xv.push_back(xk);
    yv.push_back(yk);
    zv.push_back(zk);
  }
  std::vector<int> cv;
  for (int i = 1; i <= n_e; ++i) {
    int id = 0, kind = 0;
    int nodes[3] = {0, 0, 0};
    f.begin();
    if ((st = f.get(id)) != 0) grid_read_fail(f, st);
    // Taken right after the id, so the connectivity messages name the line where the element
    // starts even if its later values move the reader on.
    const int line = f.line_number();
    // Elements must be numbered 1, 2, 3 and so on without gaps, because their place in the array
    // is their number.
    if (id != i)
      DIAG_ERROR("Problem reading ADCIRC grid connectivity at ", " " + std::string("  Element: ") + list_int(i),
                 "  File: " + file, "  line " + std::to_string(line));
    if ((st = f.get(kind)) != 0 || (st = f.get(nodes[0])) != 0 || (st = f.get(nodes[1])) != 0 ||
        (st = f.get(nodes[2])) != 0)
      grid_read_fail(f, st);
    // Later code such as ADCIRC_SUBGRID uses these numbers as array indices without testing them,
    // so 0 or n_p + 1 must stop here.
    for (int node : nodes) {
      if (node < 1 || node > n_p)
        DIAG_ERROR("Problem reading ADCIRC grid connectivity at ",
                   " " + std::string("  Element: ") + list_int(i), "  File: " + file,
                   "  line " + std::to_string(line),
                   "  Node " + std::to_string(node) + " is not a node of the grid (1 to " +
                       std::to_string(n_p) + ")");
      cv.push_back(node);
    }
  }
  Array1<double> xs(xv.size()), ys(yv.size());
  Array1<float> zs(zv.size());
  std::copy(xv.begin(), xv.end(), xs.data());
  std::copy(yv.begin(), yv.end(), ys.data());
  std::copy(zv.begin(), zv.end(), zs.data());
  Array2<int> c(3, static_cast<std::size_t>(n_e));
  // The flat copy relies on the first index of Array2 running fastest: cv[3], the first node of
  // element 2, becomes c(1, 2).
  std::copy(cv.begin(), cv.end(), c.data());
  ne = n_e;
  np = n_p;
  x = std::move(xs);
  y = std::move(ys);
  z = std::move(zs);
  conn = std::move(c);
}

// Cuts out the elements that have at least one node in the window, so the result can reach beyond
// it. A node inside the window that belongs to no element is dropped. With nothing inside, both
// counts are 0 and the arrays empty. The output arrays must not be the input arrays, as they are
// resized before the inputs are copied.
void ADCIRC_SUBGRID(int ne, int np, const Array1<double>& x, const Array1<double>& y,
                    const Array1<float>& z, const Array2<int>& conn, double xmin, double xmax,
                    double ymin, double ymax, int& ne_sub, int& np_sub, Array1<double>& x_sub,
                    Array1<double>& y_sub, Array1<float>& z_sub, Array2<int>& conn_sub,
                    Array1<int>& node_map) {
  // Flag the nodes inside the window, then the elements with such a node
  // and all their nodes; number the flagged nodes in their full-grid order.
  std::vector<char> inside(static_cast<std::size_t>(np) + 1, 0), keep(static_cast<std::size_t>(np) + 1, 0);
  // The flag vectors have np + 1 slots so that node numbers from 1 index them directly; slot 0
  // stays unused. Points on the window's edge count as inside.
  for (int k = 1; k <= np; ++k)
    inside[k] = x(k) >= xmin && x(k) <= xmax && y(k) >= ymin && y(k) <= ymax;
  std::vector<char> sel(static_cast<std::size_t>(ne) + 1, 0);
  int nes = 0;
  for (int e = 1; e <= ne; ++e) {
    if (!(inside[conn(1, e)] || inside[conn(2, e)] || inside[conn(3, e)])) continue;
    sel[e] = 1;
    ++nes;
    // All three nodes are kept, also those outside the window, so that no selected element loses a
    // corner.
    for (int k = 1; k <= 3; ++k) keep[conn(k, e)] = 1;
  }
  std::vector<int> renum(static_cast<std::size_t>(np) + 1, 0);
  int nps = 0;
  // Kept nodes get 1, 2, 3 in full-grid order and dropped ones stay 0. If the only selected
  // element has nodes 4, 7 and 9, they become 1, 2 and 3, and node_map holds 4, 7, 9.
  for (int k = 1; k <= np; ++k)
    if (keep[k]) renum[k] = ++nps;
  node_map.assign(static_cast<std::size_t>(nps));
  x_sub.assign(static_cast<std::size_t>(nps));
  y_sub.assign(static_cast<std::size_t>(nps));
  z_sub.assign(static_cast<std::size_t>(nps));
  for (int k = 1; k <= np; ++k) {
    if (!keep[k]) continue;
    const int m = renum[k];
    node_map(m) = k;
    x_sub(m) = x(k);
    y_sub(m) = y(k);
    z_sub(m) = z(k);
  }
  conn_sub.assign(3, static_cast<std::size_t>(nes));
  int m = 0;
  for (int e = 1; e <= ne; ++e) {
    if (!sel[e]) continue;
    ++m;
    // Never gives 0, since each node of a selected element was flagged in keep above.
    for (int k = 1; k <= 3; ++k) conn_sub(k, m) = renum[conn(k, e)];
  }
  ne_sub = nes;
  np_sub = nps;
}

// Writes the layout that ADCIRC_GRID_READ reads: title, counts with elements first, nodes, then
// elements, both numbered from 1.
void ADCIRC_GRID_WRITE(const std::string& file, std::string_view title, int ne, int np,
                       const Array1<double>& x, const Array1<double>& y, const Array1<float>& z,
                       const Array2<int>& conn) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // The file is closed on every way out of the function; when fopen fails, unique_ptr does not
  // call the closer on the null pointer.
  std::unique_ptr<std::FILE, Closer> out(std::fopen(file.c_str(), "w"));
  if (!out) DIAG_ERROR("Could not open file for writing: ", file);
  std::string line(title);
  line += '\n';
  line += fmt_I(ne, 6) + fmt_I(np, 6) + '\n';
  std::fputs(line.c_str(), out.get());
  for (int k = 1; k <= np; ++k) {
    // The explicit blanks keep neighbouring values apart for a free-format read even when a number
    // fills its whole field.
    line = fmt_I(k, 6) + " " + fmt_F(x(k), 20, 10) + " " + fmt_F(y(k), 20, 10) + " " +
           fmt_F(z(k), 20, 10) + '\n';
    std::fputs(line.c_str(), out.get());
  }
  for (int e = 1; e <= ne; ++e) {
    // The 3 is the number of nodes of the element, which the reader takes as a value of its own
    // before the node numbers.
    line = fmt_I(e, 6) + " " + fmt_I(3, 3);
    for (int k = 1; k <= 3; ++k) line += " " + fmt_I(conn(k, e), 6);
    line += '\n';
    std::fputs(line.c_str(), out.get());
  }
  if (std::ferror(out.get())) DIAG_ERROR("Could not write file: ", file);
}

// Reads one time level from where f stands, so repeated calls walk through the file. The caller
// must have placed f at a time record, and np must be the file's node count, or the next call
// would start in the wrong place. Running out of data is an error here too, so the caller must
// know how many levels to ask for.
void ADCIRC_FORT63_READ(FreeFormatFile& f, int np, float& time, std::span<float> wse, int& status) {
  f.begin();
  int st = f.get(time);
  if (st != 0)
    DIAG_ERROR("Could not read time stamp information in", "  ADCIRC fort.63 file",
               " " + std::string("  timesec=") + list_real(time),
               " " + std::string("  ierr=") + list_int(ierr_of(st)), file_line(f.name()),
               at_line(failed_line(f, st)));
  // A new read for the node data, separate from the time record, which in this layout also carries
  // a step number. This one read covers all np pairs, while the fort.64 reader starts one per
  // node.
  f.begin();
  const int n = std::min(np, static_cast<int>(wse.size()));
  for (int k = 1; k <= np; ++k) {
    int id = 0;
    float v = 0.0f;
    if ((st = f.get(id)) != 0 || (st = f.get(v)) != 0)
      DIAG_ERROR("Could not read water level data in", "  ADCIRC fort.63 file", file_line(f.name()),
                 at_line(failed_line(f, st)));
    // Values beyond the end of wse are still read, then dropped, to leave f at the next time
    // level. If wse is longer than np, its tail keeps its old values.
    if (k <= n) wse[static_cast<std::size_t>(k - 1)] = v;
  }
  // Reached only on success, as each failure above ends in DIAG_ERROR.
  status = 0;
}

// Works like ADCIRC_FORT63_READ, with two values per node and the same demands on the position of
// f and on np.
void ADCIRC_FORT64_READ(FreeFormatFile& f, int np, float& time, std::span<float> un,
                        std::span<float> vn, int& status) {
  f.begin();
  int st = f.get(time);
  if (st != 0)
    DIAG_ERROR("Could not read time stamp information in", "  ADCIRC fort.64 file",
               " " + std::string("  timesec=") + list_real(time),
               " " + std::string("  ierr=") + list_int(ierr_of(st)), file_line(f.name()),
               at_line(failed_line(f, st)));
  // The shortest of the three lengths limits the storing, not the reading: with np = 100 and un
  // and vn of size 80, nodes 81 to 100 are read and dropped.
  const int n = std::min({np, static_cast<int>(un.size()), static_cast<int>(vn.size())});
  for (int k = 1; k <= np; ++k) {
    int id = 0;
    float a = 0.0f, b = 0.0f;
    f.begin();
    if ((st = f.get(id)) != 0 || (st = f.get(a)) != 0 || (st = f.get(b)) != 0)
      DIAG_ERROR("Could not read velocity data in", "  ADCIRC fort.64 file",
                 " " + std::string("  k=") + list_int(k),
                 " " + std::string("  ierr=") + list_int(ierr_of(st)), file_line(f.name()),
                 at_line(failed_line(f, st)));
    if (k <= n) {
      un[static_cast<std::size_t>(k - 1)] = a;
      vn[static_cast<std::size_t>(k - 1)] = b;
    }
    // Each component is tested by its size, so -6 warns and exactly 5 does not. The test also
    // covers nodes that were not stored, and a large value stays in un and vn unchanged.
    if (std::fabs(a) > 5.0f || std::fabs(b) > 5.0f)
      DIAG_WARNING("Large velocities found in ", "  ADCIRC fort.64 file",
                   " " + std::string("  k=") + list_int(k),
                   " " + std::string("  un(k)=") + list_real(a),
                   " " + std::string("  vn(k)=") + list_real(b));
  }
  status = 0;
}

}  // namespace vrx

// 2dm mesh: nodes, triangular and quadrilateral cells and node strings, with
// the mesh connectivity (cells around nodes, neighbours across faces, back
// faces) and ghost cells beyond the boundary faces.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "grid/grid.h"
#include "grid/grid_text.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "base/tokens.h"

namespace vrx {

namespace {

struct MeshElement {
  int id = 0;
  int nn = 0;
  int node[4] = {0, 0, 0, 0};
  long line = 0;
};

[[noreturn]] void mesh_fault(const std::string& what, const std::string& file, long line) {
  DIAG_ERROR("Problem reading 2dm file", "  " + what, "  File: " + file,
             "  Line: " + free_int(line));
}

// The values of a mesh line from its token `from` on (the card is token 0).
std::string left_over(const TokenReader& tr, std::size_t from) {
  std::string s;
  for (std::size_t k = from; k < tr.tokens().size(); ++k) s += (k > from ? " " : "") + shown_text(tr.tokens()[k]);
  return s;
}

// Nodes of a cell as the connectivity sees them: a ghost cell has the two
// nodes of its boundary face.
int cell_node_count(int i) {
  return i > grid_sizes.NCELLS ? (grid.ncface(i) > 0 ? 2 : 0) : grid.ncface(i);
}

bool cell_has_node(int v, int b) {
  for (int m = 1; m <= cell_node_count(v); ++m)
    if (grid.cell2node(m, v) == b) return true;
  return false;
}

// Cell v has the edge (a, b) as two consecutive nodes.
bool cell_has_edge(int v, int a, int b) {
  const int n = cell_node_count(v);
  for (int m = 1; m <= n; ++m) {
    const int p = grid.cell2node(m, v), q = grid.cell2node(m % n + 1, v);
    if ((p == a && q == b) || (p == b && q == a)) return true;
  }
  return false;
}

void write_node2cell_dump() {
  std::ofstream out(grid_run_stem() + "_node2cell.txt", std::ios::trunc);
  out << "j,(node2cell(i,j),i=1,nncell(j))\n";
  for (int j = 1; j <= grid_sizes.NNODES; ++j) {
    std::string s = fmt_I(j, 6);
    for (int i = 1; i <= grid.nncell(j); ++i) s += fmt_I(grid.node2cell(i, j), 8);
    out << s << '\n';
  }
}

void write_cell2node_dump() {
  std::ofstream out(grid_run_stem() + "_cell2node.txt", std::ios::trunc);
  out << "i,(cell2node(j,i),j=1,ncface(i))\n";
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    std::string s = free_int(i);
    for (int m = 1; m <= cell_node_count(i); ++m) s += " " + free_int(grid.cell2node(m, i));
    out << free_line(s) << '\n';
  }
}

void write_cell2cell_dump() {
  std::ofstream out(grid_run_stem() + "_cell2cell.txt", std::ios::trunc);
  out << "i,(cell2cell(j,i),j=1,ncface(i))\n";
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    std::string s = free_int(i);
    for (int j = 1; j <= grid.ncface(i); ++j) s += " " + free_int(grid.cell2cell(j, i));
    out << free_line(s) << '\n';
  }
}

// Cells around each node (ghost cells included), in increasing cell order.
// The cells at each node are counted first and NMAXNODES is sized from the
// mesh (at least 8), so that no node of any mesh is cut short.
void GRID_2DM_NODE2CELL() {
  GRID_ARRAYS& g = grid;
  g.nncell.assign(grid_sizes.NNODES, 0);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i)
    for (int m = 1; m <= cell_node_count(i); ++m) ++g.nncell(g.cell2node(m, i));
  int maxn = 8;
  for (int nd = 1; nd <= grid_sizes.NNODES; ++nd) maxn = std::max(maxn, g.nncell(nd));
  grid_sizes.NMAXNODES = maxn;
  g.node2cell.assign(maxn, grid_sizes.NNODES, 0);
  g.nncell.assign(grid_sizes.NNODES, 0);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i)
    for (int m = 1; m <= cell_node_count(i); ++m) {
      const int nd = g.cell2node(m, i);
      g.node2cell(++g.nncell(nd), nd) = i;
    }
}

// One ghost cell per node-string segment, numbered after the active cells.
void GRID_2DM_STRING_GHOSTS() {
  GRID_ARRAYS& g = grid;
  int gid = grid_sizes.NCELLS;
  for (const NODESTRING_TYPE& s : g.NODESTRINGS)
    for (int l = 0; l < s.nsegs; ++l) {
      ++gid;
      g.cell2node(1, gid) = s.nodes[l];
      g.cell2node(2, gid) = s.nodes[l + 1];
      g.ncface(gid) = 1;
    }
}

// Each node-string segment must be the outer edge of exactly one cell, and
// no two segments may share an edge.
void check_string_segments(const std::string& file) {
  GRID_ARRAYS& g = grid;
  int gid = grid_sizes.NCELLS;
  int sno = 0;
  for (const NODESTRING_TYPE& s : g.NODESTRINGS) {
    ++sno;
    for (int l = 0; l < s.nsegs; ++l) {
      ++gid;
      const int a = s.nodes[l], b = s.nodes[l + 1];
      int nact = 0, nghost = 0;
      for (int m = 1; m <= g.nncell(a); ++m) {
        const int v = g.node2cell(m, a);
        if (v == gid) continue;
        if (v <= grid_sizes.NCELLS ? cell_has_edge(v, a, b) : cell_has_node(v, b)) {
          (v <= grid_sizes.NCELLS ? nact : nghost)++;
        }
      }
      const std::string where = "  Node string " + free_int(sno) + ", nodes " + free_int(a) +
                                " and " + free_int(b);
      if (nact == 0)
        DIAG_ERROR("Node string segment matches no cell edge", where, "  File: " + file);
      if (nact > 1)
        DIAG_ERROR("Node string segment lies between two cells; node strings must follow the "
                   "mesh boundary",
                   where, "  File: " + file);
      if (nghost > 0)
        DIAG_ERROR("Node string segment repeats a segment of another node string", where,
                   "  File: " + file);
    }
  }
}

// Neighbour across every face: the cell that has both nodes of the face
// (the last such cell in node-to-cell order).
void GRID_2DM_CELL2CELL() {
  GRID_ARRAYS& g = grid;
  g.cell2cell.assign(grid_sizes.NMAXFACES, grid_sizes.NCELLS_D, 0);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    const bool ghost = i > grid_sizes.NCELLS;
    const int nfaces = ghost ? (g.ncface(i) > 0 ? 1 : 0) : g.ncface(i);
    for (int j = 1; j <= nfaces; ++j) {
      const int n = cell_node_count(i);
      const int a = g.cell2node(j, i), b = g.cell2node(j % n + 1, i);
      for (int m = 1; m <= g.nncell(a); ++m) {
        const int v = g.node2cell(m, a);
        if (v == i || g.ncface(v) == 0) continue;
        // A ghost cell's only neighbour is the active cell of its edge.
        if (ghost && v > grid_sizes.NCELLS) continue;
        if (v <= grid_sizes.NCELLS ? (ghost ? cell_has_edge(v, a, b) : cell_has_node(v, b))
                                   : cell_has_node(v, b))
          g.cell2cell(j, i) = v;
      }
    }
  }
}

// Enlarges a face array to `n2` cells, keeping its contents.
void grow_cells(Array2<int>& a, int n1, int n2) {
  Array2<int> b(n1, n2, 0);
  const int old = static_cast<int>(a.n2());
  for (int i = 1; i <= old && i <= n2; ++i)
    for (int k = 1; k <= n1; ++k) b(k, i) = a(k, i);
  a = std::move(b);
}

// A ghost cell beyond every face of an active cell still without neighbour.
void GRID_2DM_BOUNDARY_GHOSTS() {
  GRID_SIZES& gs = grid_sizes;
  GRID_ARRAYS& g = grid;
  int nnew = 0;
  for (int i = 1; i <= gs.NCELLS; ++i)
    for (int j = 1; j <= g.ncface(i); ++j) nnew += g.cell2cell(j, i) == 0;
  const int nd = gs.NCELLS_D + nnew;
  grow_cells(g.cell2cell, gs.NMAXFACES, nd);
  grow_cells(g.cell2node, gs.NMAXFACES, nd);
  g.ncface.vec().resize(nd, 0);
  int gid = gs.NCELLS_D;
  gs.NCELLS_D = nd;
  for (int i = 1; i <= gs.NCELLS; ++i) {
    const int n = g.ncface(i);
    for (int j = 1; j <= n; ++j) {
      if (g.cell2cell(j, i) != 0) continue;
      ++gid;
      g.cell2cell(j, i) = gid;
      g.ncface(gid) = 1;
      g.cell2cell(1, gid) = i;
      g.cell2node(1, gid) = g.cell2node(j, i);
      g.cell2node(2, gid) = g.cell2node(j % n + 1, i);
    }
  }
}

// Two cells that meet only through coincident nodes are not connected: the
// mesh has an internal wall there. Such nodes are both boundary nodes, so
// only the nodes of boundary faces are compared; nodes closer than a
// thousandth of the shortest boundary edge at either of them coincide.
void check_coincident_nodes(const std::string& file, const std::vector<long>& node_lines) {
  const GRID_ARRAYS& g = grid;
  const int nc = grid_sizes.NCELLS;
  std::vector<double> hmin(static_cast<std::size_t>(grid_sizes.NNODES) + 1,
                           std::numeric_limits<double>::infinity());
  for (int i = 1; i <= nc; ++i) {
    const int n = g.ncface(i);
    for (int j = 1; j <= n; ++j) {
      if (g.cell2cell(j, i) <= nc) continue;
      const int a = g.cell2node(j, i), b = g.cell2node(j % n + 1, i);
      const double len = std::hypot(g.xnode(a) - g.xnode(b), g.ynode(a) - g.ynode(b));
      hmin[a] = std::min(hmin[a], len);
      hmin[b] = std::min(hmin[b], len);
    }
  }
  // Boundary nodes in square buckets as wide as the largest tolerance, so
  // that two coincident nodes lie in the same or in neighbouring buckets.
  constexpr double kCoincident = 1.0e-3;
  double hmax = 0.0;
  std::vector<int> bnodes;
  for (int nd = 1; nd <= grid_sizes.NNODES; ++nd)
    if (std::isfinite(hmin[nd])) {
      bnodes.push_back(nd);
      hmax = std::max(hmax, hmin[nd]);
    }
  const double h = hmax > 0.0 ? kCoincident * hmax : 1.0;
  using Key = std::pair<long long, long long>;
  auto key = [&](int nd) {
    return Key{static_cast<long long>(std::floor(g.xnode(nd) / h)),
               static_cast<long long>(std::floor(g.ynode(nd) / h))};
  };
  std::vector<std::pair<Key, int>> buckets;
  buckets.reserve(bnodes.size());
  for (int nd : bnodes) buckets.emplace_back(key(nd), nd);
  std::sort(buckets.begin(), buckets.end());
  // The lowest node that has a coincident partner, with its lowest partner.
  for (int a : bnodes) {
    const Key ka = key(a);
    int partner = 0;
    for (long long dx = -1; dx <= 1; ++dx)
      for (long long dy = -1; dy <= 1; ++dy) {
        const Key k{ka.first + dx, ka.second + dy};
        auto it = std::lower_bound(buckets.begin(), buckets.end(), std::make_pair(k, 0));
        for (; it != buckets.end() && it->first == k; ++it) {
          const int b = it->second;
          if (b <= a || (partner != 0 && b >= partner)) continue;
          const double d = std::hypot(g.xnode(b) - g.xnode(a), g.ynode(b) - g.ynode(a));
          if (d <= kCoincident * std::min(hmin[a], hmin[b])) partner = b;
        }
      }
    if (partner != 0)
      DIAG_ERROR("Coincident nodes in the 2dm mesh: the cells on either side are not connected",
                 "  Nodes: " + free_int(a) + " and " + free_int(partner), "  File: " + file,
                 "  Lines: " + free_int(node_lines[a - 1]) + " and " +
                     free_int(node_lines[partner - 1]));
  }
}

}  // namespace

std::string GRID_CELL_WHERE(int i) {
  const auto& lines = grid.cell_lines;
  if (i < 1 || static_cast<std::size_t>(i) > lines.size()) return "  Grid file: " + grid_settings.grid_file;
  return "  Grid file: " + grid_settings.grid_file + ", line " + std::to_string(lines[i - 1]) +
         " (element " + std::to_string(i) + ")";
}

namespace {

std::string cell_where(int i) { return GRID_CELL_WHERE(i); }

// A cell none of whose faces leads to another active cell is isolated.
void check_isolated_cells() {
  const GRID_ARRAYS& g = grid;
  const int nc = grid_sizes.NCELLS;
  for (int i = 1; i <= nc; ++i) {
    bool isolated = true;
    for (int j = 1; j <= g.ncface(i); ++j) isolated = isolated && g.cell2cell(j, i) > nc;
    if (!isolated) continue;
    double xs = 0.0, ys = 0.0;
    const int n = g.ncface(i);
    for (int m = 1; m <= n; ++m) {
      xs += g.xnode(g.cell2node(m, i));
      ys += g.ynode(g.cell2node(m, i));
    }
    DIAG_ERROR("Invalid ocean cell", "  id=" + fmt_I(i, 6),
               "   Coordinates: " + free_double(xs / n) + " " + free_double(ys / n),
               "  The element shares no edge with another element (it overlaps others or stands alone)",
               cell_where(i));
  }
}

// Twice the signed area of element i from its nodes: positive when its
// corners run anticlockwise.
double signed_area2(int i) {
  const GRID_ARRAYS& g = grid;
  const int n = g.ncface(i);
  double a = 0.0;
  for (int m = 1; m <= n; ++m) {
    const int p = g.cell2node(m, i), q = g.cell2node(m % n + 1, i);
    a += g.xnode(p) * g.ynode(q) - g.xnode(q) * g.ynode(p);
  }
  return a;
}

// Two elements that lie on the same side of the edge they share overlap: the
// mesh is folded there, one element turned over onto the other (a node moved
// across the diagonal of a quadrilateral that was split along the wrong one).
// The water over the overlap would be counted twice and the turned element's
// faces would point into its neighbour, and the flow there grows without
// bound. Each element's inside lies to the left of its edges if its corners
// run anticlockwise and to the right otherwise, so the test holds whichever
// way the mesh lists its corners. The element named is the one that turns
// against most of the mesh.
void check_folded_cells(const std::string& file) {
  const GRID_ARRAYS& g = grid;
  const int nc = grid_sizes.NCELLS;
  std::vector<int> turn(static_cast<std::size_t>(nc) + 1, 0);
  int anticlockwise = 0;
  for (int i = 1; i <= nc; ++i) {
    const double a = signed_area2(i);
    turn[i] = a > 0.0 ? 1 : (a < 0.0 ? -1 : 0);
    anticlockwise += turn[i];
  }
  const int usual = anticlockwise >= 0 ? 1 : -1;
  for (int i = 1; i <= nc; ++i)
    for (int j = 1; j <= g.ncface(i); ++j) {
      const int k = g.cell2cell(j, i);
      // A cell of no area is named by the geometry.
      if (k <= i || k > nc || turn[i] == 0 || turn[k] == 0) continue;
      const int a = g.cell2node(j, i);
      const int m = g.FACE_BACK(j, i);
      // Side of edge a-b (as i runs it) on which each element lies.
      const int along = g.cell2node(m, k) == a ? 1 : -1;
      if (turn[i] != turn[k] * along) continue;
      const int b = g.cell2node(j % g.ncface(i) + 1, i);
      const int bad = turn[i] != usual ? i : k, other = bad == i ? k : i;
      mesh_fault("Element " + free_int(bad) + " is folded over element " + free_int(other) +
                     ": both lie on the same side of their common edge (nodes " + free_int(std::min(a, b)) +
                     " and " + free_int(std::max(a, b)) + "), so they overlap. Its corners run " +
                     (turn[bad] > 0 ? "anticlockwise" : "clockwise") + " where the mesh's run " +
                     (usual > 0 ? "anticlockwise" : "clockwise") +
                     ": one of its nodes lies across the edge opposite it",
                 file, g.cell_lines[static_cast<std::size_t>(bad) - 1]);
    }
}

// The face of the neighbour that leads back to each face.
void GRID_2DM_BACKFACE() {
  GRID_ARRAYS& g = grid;
  g.FACE_BACK.assign(grid_sizes.NMAXFACES, grid_sizes.NCELLS_D, 0);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i)
    for (int j = 1; j <= g.ncface(i); ++j) {
      const int k = g.cell2cell(j, i);
      int back = 0;
      if (k >= 1)
        for (int m = 1; m <= g.ncface(k); ++m)
          if (g.cell2cell(m, k) == i) back = m;
      if (back == 0)
        DIAG_ERROR("Problem calculating backwards cell to cell connectivity",
                   "  Cell: " + free_int(i), "  Neighbor: " + free_int(k),
                   "  The elements around an edge do not agree (a wrong or repeated node)",
                   cell_where(i <= grid_sizes.NCELLS ? i : k));
      g.FACE_BACK(j, i) = back;
    }
}

}  // namespace

void GRID_2DM_READ() {
  GRID_SIZES& gs = grid_sizes;
  GRID_ARRAYS& g = grid;
  const std::string& file = grid_settings.grid_file;
  gs.NMAXFACES = 3;
  gridtext::LineFile in(file, "GRID_FILE");
  if (!in.ok()) DIAG_ERROR("Could not open 2dm file: " + file, file_open_problem(file));

  std::vector<MeshElement> elems;
  std::vector<double> nx, ny;
  std::vector<float> nz;
  std::vector<long> node_lines;
  g.NODESTRINGS.clear();
  bool string_open = false;
  long string_line = 0;
  std::vector<long> string_lines;
  int materials = 1;  // the material ids an element line may hold after its nodes
  std::string line;
  while (in.next(line)) {
    TokenReader tr(line);
    std::string card;
    if (tr.next(card) != 0) continue;
    const long ln = in.line_number();
    if (card == "ND") {
      int id;
      double x, y;
      float z;
      if (tr.next(id) || tr.next(x) || tr.next(y) || tr.next(z))
        mesh_fault("Unreadable node record", file, ln);
      // A node line holds its id, x, y and z and nothing more: a value left
      // over is a number split in two (a space inside it, as locale formats
      // write thousands) or a line run together, and the node would stand
      // elsewhere.
      if (!tr.at_end())
        mesh_fault("Node " + free_int(id) + " holds more than its id, x, y and z: \"" + left_over(tr, 5) +
                       "\" is left over (a number with a space inside it reads as two)",
                   file, ln);
      const int expected = static_cast<int>(nx.size()) + 1;
      if (id != expected)
        mesh_fault("Node id " + free_int(id) + " out of sequence; expected " + free_int(expected),
                   file, ln);
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        mesh_fault("Node " + free_int(id) + " has a coordinate that is not a finite number", file, ln);
      VALUE_RANGE_CHECK(z, gridtext::kGridDepth, file, "depth of node " + free_int(id), ln);
      nx.push_back(x);
      ny.push_back(y);
      nz.push_back(z);
      node_lines.push_back(ln);
    } else if (card == "E3T" || card == "E4Q") {
      MeshElement e;
      e.nn = card == "E3T" ? 3 : 4;
      e.line = ln;
      if (tr.next(e.id)) mesh_fault("Unreadable element record", file, ln);
      for (int m = 0; m < e.nn; ++m)
        if (tr.next(e.node[m])) mesh_fault("Unreadable element record", file, ln);
      // After the nodes: the element's material ids (one, or as many as
      // NUM_MATERIALS_PER_ELEM gives), whole numbers. Anything else means the
      // nodes were not read as written (a number split in two, a node too
      // many for the element's kind).
      const std::size_t first = 2 + static_cast<std::size_t>(e.nn);
      for (int k = 0, material = 0; !tr.at_end(); ++k)
        if (k >= materials || tr.next(material) != 0)
          mesh_fault("Element " + free_int(e.id) + ": " + card + " holds the id, " + free_int(e.nn) +
                         " node ids and " +
                         (materials == 1 ? std::string("a material id") : free_int(materials) + " material ids") +
                         " (whole numbers): \"" + left_over(tr, first) + "\" does not read as that",
                     file, ln);
      elems.push_back(e);
      if (e.nn == 4) gs.NMAXFACES = 4;
    } else if (card == "E4R" || card == "E5J") {
      mesh_fault("Element type " + card + " is not supported (the format gives no node layout for it)",
                 file, ln);
    } else if (card.size() == 3 && card[0] == 'E' && card[1] >= '0' && card[1] <= '9' && card[2] >= 'A' &&
               card[2] <= 'Z') {
      // Any other element (E6T, E8Q, E9Q, line elements): dropping it would
      // leave a hole in the mesh.
      mesh_fault("Element type " + card + " is not supported: the mesh holds linear triangles (E3T) and "
                 "quadrilaterals (E4Q)",
                 file, ln);
    } else if (card == "NUM_MATERIALS_PER_ELEM") {
      if (tr.next(materials) != 0 || materials < 0)
        mesh_fault("NUM_MATERIALS_PER_ELEM takes one whole number, not below 0", file, ln);
      materials = std::max(materials, 1);
    } else if (card == "NS") {
      std::string tok;
      while (tr.next(tok) == 0) {
        int id;
        if (!parse_int(tok, id)) mesh_fault("Unreadable node string id \"" + tok + "\"", file, ln);
        if (!string_open) {
          g.NODESTRINGS.emplace_back();
          string_lines.push_back(ln);
          string_open = true;
          string_line = ln;
        }
        NODESTRING_TYPE& s = g.NODESTRINGS.back();
        if (id < 0) {
          if (s.nodes.empty()) mesh_fault("Node string with fewer than two nodes", file, ln);
          s.nodes.push_back(-id);
          s.nsegs = static_cast<int>(s.nodes.size()) - 1;
          string_open = false;
          break;  // what follows the last id (a name) is not read
        }
        s.nodes.push_back(id);
      }
    }
  }
  if (string_open)
    mesh_fault("Node string not ended (its last node id must be negative)", file, string_line);

  // Ids must name the records that exist.
  gs.NNODES = static_cast<int>(nx.size());
  gs.NCELLS_POLY = static_cast<int>(elems.size());
  gs.NCELLS_SIMPLE = gs.NCELLS_JOINT = 0;
  gs.NCELLS = gs.NCELLS_POLY;
  std::vector<char> seen(elems.size() + 1, 0);
  for (const MeshElement& e : elems) {
    if (e.id < 1 || e.id > gs.NCELLS)
      mesh_fault("Element id " + free_int(e.id) + " outside 1.." + free_int(gs.NCELLS), file, e.line);
    if (seen[e.id]) mesh_fault("Element id " + free_int(e.id) + " given twice", file, e.line);
    seen[e.id] = 1;
    for (int m = 0; m < e.nn; ++m) {
      if (e.node[m] < 1 || e.node[m] > gs.NNODES)
        mesh_fault("Element " + free_int(e.id) + " uses node " + free_int(e.node[m]) +
                       ", which is not defined",
                   file, e.line);
      for (int q = 0; q < m; ++q)
        if (e.node[q] == e.node[m])
          mesh_fault("Element " + free_int(e.id) + " uses node " + free_int(e.node[m]) + " twice",
                     file, e.line);
    }
  }
  // A quadrilateral whose edges cross (a bow-tie: two corners given in the
  // wrong order) has no inside; its area and face normals would be
  // meaningless. A simple quadrilateral has a diagonal that splits it into
  // two triangles turning the same way; a bow-tie has none.
  for (const MeshElement& e : elems) {
    if (e.nn != 4) continue;
    const auto turn = [&](int a, int b, int c) {
      const double ax = nx[e.node[a] - 1], ay = ny[e.node[a] - 1];
      return (nx[e.node[b] - 1] - ax) * (ny[e.node[c] - 1] - ay) - (ny[e.node[b] - 1] - ay) * (nx[e.node[c] - 1] - ax);
    };
    if (turn(0, 1, 2) * turn(0, 2, 3) < 0.0 && turn(0, 1, 3) * turn(1, 2, 3) < 0.0)
      mesh_fault("Element " + free_int(e.id) + " is a quadrilateral whose edges cross (its nodes are not in order "
                 "around it)",
                 file, e.line);
  }
  // An element with two corners at one place (distinct node ids, one
  // position, to a micrometre) has a face of no length: the flow through it
  // would divide by zero. (A cell of no area is named by the geometry.)
  for (const MeshElement& e : elems)
    for (int m = 0; m < e.nn; ++m)
      for (int q = 0; q < m; ++q) {
        const int a = e.node[q] - 1, b = e.node[m] - 1;
        if (std::hypot(nx[b] - nx[a], ny[b] - ny[a]) <= 1.0e-6)
          mesh_fault("Element " + free_int(e.id) + " has two corners at one place: nodes " +
                         free_int(std::min(a, b) + 1) + " and " + free_int(std::max(a, b) + 1),
                     file, e.line);
      }
  int nsegs = 0;
  for (std::size_t s = 0; s < g.NODESTRINGS.size(); ++s) {
    for (int id : g.NODESTRINGS[s].nodes)
      if (id < 1 || id > gs.NNODES)
        mesh_fault("Node string " + free_int(static_cast<long long>(s) + 1) + " uses node " +
                       free_int(id) + ", which is not defined",
                   file, string_lines[s]);
    nsegs += g.NODESTRINGS[s].nsegs;
  }

  gs.NCELLS_D = gs.NCELLS + nsegs;
  g.cell2node.assign(gs.NMAXFACES, gs.NCELLS_D, 0);
  g.ncface.assign(gs.NCELLS_D, 0);
  g.xnode.assign(gs.NNODES, 0.0);
  g.ynode.assign(gs.NNODES, 0.0);
  g.zbnode.assign(gs.NNODES, 0.0f);
  for (int n = 1; n <= gs.NNODES; ++n) {
    g.xnode(n) = nx[n - 1];
    g.ynode(n) = ny[n - 1];
    g.zbnode(n) = -nz[n - 1];
  }
  g.cell_lines.assign(elems.size(), 0);
  for (const MeshElement& e : elems) {
    for (int m = 0; m < e.nn; ++m) g.cell2node(m + 1, e.id) = e.node[m];
    g.ncface(e.id) = e.nn;
    g.cell_lines[static_cast<std::size_t>(e.id) - 1] = e.line;
  }

  GRID_2DM_STRING_GHOSTS();
  GRID_2DM_NODE2CELL();
  check_string_segments(file);
  GRID_2DM_CELL2CELL();
  GRID_2DM_BOUNDARY_GHOSTS();
  if (grid_output.cell2node) write_cell2node_dump();
  if (grid_output.cell2cell) write_cell2cell_dump();
  GRID_2DM_NODE2CELL();
  if (grid_output.node2cell) write_node2cell_dump();
  GRID_2DM_BACKFACE();
  check_coincident_nodes(file, node_lines);
  check_isolated_cells();
  check_folded_cells(file);
  gs.NCELLS_FULL = gs.NNODES;

  // The mesh is given in global coordinates: its local origin is the
  // lower-left corner of the nodes, and the cell geometry is worked out
  // from offsets to it (GEO_STENCIL).
  GRID_SETTINGS& st = grid_settings;
  st.GRID_ROTATION = 0.0f;
  st.GRID_ORIGIN_X = st.GRID_ORIGIN_Y = 0.0;
  if (gs.NNODES > 0) {
    st.GRID_ORIGIN_X = *std::min_element(nx.begin(), nx.end());
    st.GRID_ORIGIN_Y = *std::min_element(ny.begin(), ny.end());
  }
  g.CELL_FULL2ACT.clear();
  g.CELL_ACT2FULL.clear();
}

}  // namespace vrx

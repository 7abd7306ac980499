// Boundary-ID files: locating them at card time, and turning a cell string
// or node string into boundary (cell, face) pairs once the grid is read.
//
// A cell string lists cells along an open boundary; each cell is paired with
// the face through which it borders the outside (its neighbour across that
// face is a ghost cell). A corner cell with two boundary faces stands twice.
// The end cells of a string take the boundary directions of their inner
// neighbour, so that a string ending on a grid corner keeps one direction:
//
//      ghost ghost            string c1..c5 down the west edge: c5 also
//   g | c1 |                  borders the south edge, but takes only the
//   g | c2 |                  west face of c4's direction.
//   g | c5 | ...
//      ghost
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "boundary/boundary.h"
#include "boundary/boundary_internal.h"
#include "grid/grid.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {

namespace {

bool int_of_text(std::string_view text, int& v) {
  TokenReader r(text);
  return r.next(v) == 0;
}

bool is_ghost_face(int k, int c) {
  const int nb = grid.cell2cell(k, c);
  return nb > grid_sizes.NCELLS;
}

// The boundary faces of a cell, in face order.
std::vector<int> own_boundary_faces(int c) {
  std::vector<int> f;
  for (int k = 1; k <= grid.ncface(c); ++k)
    if (is_ghost_face(k, c)) f.push_back(k);
  return f;
}

// The faces of end cell `c` in the boundary directions of its neighbour
// `inner`: a face counts only when it opens onto a ghost cell; with none,
// the end cell's own boundary faces.
std::vector<int> end_cell_faces(int c, int inner, const std::string& where) {
  std::vector<int> f;
  if (grid_settings.MESH_TYPE != MESH_2DM) {
    for (int u = 1; u <= grid.ncface(inner); ++u) {
      if (!is_ghost_face(u, inner)) continue;
      for (int k = 1; k <= grid.ncface(c); ++k) {
        if (grid.FACE_DIR(k, c) == grid.FACE_DIR(u, inner) && is_ghost_face(k, c)) {
          f.push_back(k);
          break;
        }
      }
    }
  }
  if (f.empty()) f = own_boundary_faces(c);
  if (f.empty())
    DIAG_ERROR("Cell string cell has no boundary face", "  Cell: " + std::to_string(grid.CELL_ACT2FULL(c)),
               where);
  return f;
}

// The cells of a string, each once. A cell may stand in a row up to once
// per face (the boundary summary's ".bid" lists a corner cell once per
// boundary face); a longer row, or a cell that comes back later in the
// string, would force its faces more than once and stops the run.
void cellstring_unique(int& ncells, Array1<int>& cells, const std::string& where) {
  std::vector<int> kept;
  std::vector<char> seen(static_cast<std::size_t>(grid_sizes.NCELLS) + 1, 0);
  for (int i = 1; i <= ncells;) {
    const int c = cells(i);
    int run = 1;
    while (i + run <= ncells && cells(i + run) == c) ++run;
    const std::string cell = "  Cell: " + std::to_string(grid.CELL_ACT2FULL(c));
    if (run > grid.ncface(c))
      DIAG_ERROR("Cell string lists a cell " + std::to_string(run) + " times in a row", cell, where);
    if (seen[static_cast<std::size_t>(c)])
      DIAG_ERROR("Cell string lists a cell twice, apart", cell, where);
    seen[static_cast<std::size_t>(c)] = 1;
    kept.push_back(c);
    i += run;
  }
  ncells = static_cast<int>(kept.size());
  cells.assign(kept.size());
  for (int i = 1; i <= ncells; ++i) cells(i) = kept[i - 1];
}

void cellstring_faces(int& ncells, Array1<int>& cells, Array1<int>& faces, const std::string& where) {
  if (ncells < 1) DIAG_ERROR("Cell string holds no cells", where);
  cellstring_unique(ncells, cells, where);
  const int n = ncells;
  std::vector<int> pc, pf;
  auto add = [&](int c, const std::vector<int>& f) {
    for (int k : f) {
      pc.push_back(c);
      pf.push_back(k);
    }
  };
  if (n == 1) {
    add(cells(1), end_cell_faces(cells(1), cells(1), where));
  } else {
    add(cells(1), end_cell_faces(cells(1), cells(2), where));
    for (int i = 2; i <= n - 1; ++i) {
      const std::vector<int> f = own_boundary_faces(cells(i));
      if (f.empty())
        DIAG_ERROR("Cell string cell has no boundary face",
                   "  Cell: " + std::to_string(grid.CELL_ACT2FULL(cells(i))), where);
      add(cells(i), f);
    }
    add(cells(n), end_cell_faces(cells(n), cells(n - 1), where));
  }
  ncells = static_cast<int>(pc.size());
  cells.assign(pc.size());
  faces.assign(pf.size());
  for (int i = 1; i <= ncells; ++i) {
    cells(i) = pc[i - 1];
    faces(i) = pf[i - 1];
  }
}

void nodestring_faces(int nnodes, const Array1<int>& nodes, int& ncells, Array1<int>& cells,
                      Array1<int>& faces, const std::string& where) {
  ncells = std::max(nnodes - 1, 0);
  if (ncells < 1) DIAG_ERROR("Node string holds fewer than two nodes", where);
  cells.assign(ncells, 0);
  faces.assign(ncells, 0);
  for (int i = 1; i <= ncells; ++i) {
    const int p = nodes(i), q = nodes(i + 1);
    for (int j = 1; j <= grid.nncell(p) && cells(i) == 0; ++j) {
      const int c = grid.node2cell(j, p);
      if (c < 1 || c > grid_sizes.NCELLS) continue;
      const int nf = grid.ncface(c);
      for (int k = 1; k <= nf; ++k) {
        const int a = grid.cell2node(k, c), b = grid.cell2node(k % nf + 1, c);
        if ((a == p && b == q) || (a == q && b == p)) {
          cells(i) = c;
          faces(i) = k;
          break;
        }
      }
    }
    if (cells(i) == 0)
      DIAG_ERROR("Node string segment is not a face of an active cell",
                 "  Nodes: " + std::to_string(p) + " " + std::to_string(q), where);
  }
}

std::string where_of(const std::string& file, int id) {
  return "  File: " + file + ", boundary ID " + std::to_string(id);
}

}  // namespace

void BOUND_ID_FILE_READ(std::string_view directory, std::string& file, std::string& path,
                        int& idnum) {
  // A relative name lies in `directory` (the control file's folder).
  file = file_in_folder(rtrim(directory), bnd_card_word(1));
  path = bnd_card_word(2);
  CARD_FILE_NAME_END(3);
  // A folder, a pipe or a device given as the file stops here, named as what it is.
  if (!input_check(file, card_name_of(card_line()) + ", line " + std::to_string(card_line_number()) + " of " +
                             control.path,
                   input_bytes::hdf5))
    DIAG_ERROR("Could not find Boundary ID file: ", file, card_where());
  const std::string ext = str_lower(FILE_EXT(file));
  if (ext == "h5") {
    idnum = BOUND_ID_PARSE(path);
  } else if (ext == "2dm" || ext == "bid") {
    if (!int_of_text(path, idnum))
      DIAG_ERROR("Could not read boundary ID: " + path, card_where());
  } else {
    DIAG_ERROR("Unsupported Boundary ID File type: ", file, "  File must be *.h5, *.2dm, or *.bid",
               card_where());
  }
}

int BOUND_ID_PARSE(std::string_view text) {
  const std::string_view t = rtrim(text);
  const int n = static_cast<int>(t.size());
  auto read_id = [&](int from, int to) {  // 0-based, inclusive
    int v = 1;
    if (to < from || !int_of_text(t.substr(from, to - from + 1), v))
      DIAG_ERROR("Could not read boundary ID from path: ", std::string(t));
    return v;
  };
  for (int i = n - 1; i >= 0; --i) {
    const char c = t[i];
    if (c == '#') return read_id(i + 1, n - 1);
    if (c == '(') {
      for (int j = i + 2; j < n; ++j)
        if (t[j] == ')') return read_id(i + 1, j - 1);
    }
    if (c == '/') return 1;
  }
  return 1;
}

void BOUND_CELLSTRING_GET(const std::string& file, const std::string& path, int idtype, int& idnum,
                          int& ncells, Array1<int>& cells, Array1<int>& faces) {
  const std::string ext = str_lower(FILE_EXT(file));
  Array1<int> ids;
  int count = 0;
  auto id_from_path = [&] {
    if (idnum == 0 && !int_of_text(path, idnum))
      DIAG_ERROR("Could not read boundary ID: " + path, "  File: " + file);
  };
  if (ext == "h5") {
    if (idtype == 2) DIAG_ERROR("Only cellstrings allowed in *.h5 files", "  File: " + file);
    BOUND_ID_READ_XMDF(file, path, count, ids);
  } else if (ext == "bid") {
    id_from_path();
    BOUND_ID_READ_ASCII(file, idnum, count, ids);
  } else if (ext == "2dm") {
    if (idtype == 1)
      DIAG_ERROR("Only nodestrings allowed in *.2dm files", "  File: " + file,
                 "  A boundary on a mesh names a node string of the mesh file: NODESTRING " + file + " <number>");
    id_from_path();
    if (idnum < 1 || idnum > static_cast<int>(grid.NODESTRINGS.size()))
      DIAG_ERROR("Boundary ID does not exist", where_of(file, idnum),
                 "  Node strings of the mesh: " + std::to_string(grid.NODESTRINGS.size()));
    BOUND_NODESTRING_NODES(idnum, count, ids);
  } else {
    DIAG_ERROR("Unsupported Boundary ID File type: ", file, "  File must be *.h5, *.2dm, or *.bid");
  }
  const std::string where = where_of(file, ext == "h5" ? BOUND_ID_PARSE(path) : idnum);
  if (idtype == 1) {
    if (grid_settings.MESH_TYPE == MESH_2DM)
      DIAG_ERROR("A cell string names cells of a Cartesian or telescoping grid: the grid is a mesh (" +
                     grid_settings.grid_file + ")",
                 where,
                 "  A boundary on a mesh names a node string of the mesh file: NODESTRING " +
                     grid_settings.grid_file + " <number>");
    for (int i = 1; i <= count; ++i)
      if (ids(i) < 1 || ids(i) > grid_sizes.NCELLS_FULL)
        DIAG_ERROR("Cell id outside the grid: " + std::to_string(ids(i)), where);
    GRID_FULL2ACT_ID(std::span<int>(ids.data(), ids.size()), "CELLSTRING of a boundary block:" + where);
    ncells = count;
    cells = ids;
    cellstring_faces(ncells, cells, faces, where);
  } else if (idtype == 2) {
    for (int i = 1; i <= count; ++i)
      if (ids(i) < 1 || ids(i) > grid_sizes.NNODES)
        DIAG_ERROR("Node id outside the mesh: " + std::to_string(ids(i)), where);
    nodestring_faces(count, ids, ncells, cells, faces, where);
  } else {
    DIAG_ERROR("Invalid boundary string type", where);
  }
}

void BOUND_CELLSTRING_FACES(int& ncells, Array1<int>& cells, Array1<int>& faces) {
  cellstring_faces(ncells, cells, faces, "");
}

void BOUND_NODESTRING_FACES(int nnodes, const Array1<int>& nodes, int& ncells, Array1<int>& cells,
                            Array1<int>& faces) {
  nodestring_faces(nnodes, nodes, ncells, cells, faces, "");
}

void BOUND_NODESTRING_NODES(int id, int& nnodes, Array1<int>& nodes) {
  const int ns = static_cast<int>(grid.NODESTRINGS.size());
  if (id < 1 || id > ns)
    DIAG_ERROR("Boundary ID does not exist", "  Boundary ID: " + std::to_string(id),
               "  Node strings of the mesh: " + std::to_string(ns));
  const auto& v = grid.NODESTRINGS[id - 1].nodes;
  nnodes = static_cast<int>(v.size());
  nodes.assign(v.size());
  for (int i = 1; i <= nnodes; ++i) nodes(i) = v[i - 1];
}

void BOUND_ID_READ_ASCII(const std::string& file, int id, int& count, Array1<int>& ids) {
  INPUT_FILE in;
  if (!in.open(file, "CELLSTRING (boundary ID file)", input_bytes::series)) DIAG_ERROR("Could not find the Boundary ID file: ", file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::size_t pos = 0;
  // The first value of the next line that holds one.
  auto first_value = [&](int& v) {
    while (pos < lines.size()) {
      TokenReader r(lines[pos++]);
      if (r.at_end()) continue;
      if (r.next(v) != 0)
        DIAG_ERROR("Problem reading Boundary ID File: ", file, "  Line " + std::to_string(pos));
      return true;
    }
    return false;
  };
  // n values read as one list, over as many lines as needed; `left` tells
  // whether the last line read holds values after them.
  bool left = false;
  auto values = [&](int n, std::vector<int>& out) {
    out.clear();
    left = false;
    while (static_cast<int>(out.size()) < n) {
      if (pos >= lines.size()) return false;
      TokenReader r(lines[pos++]);
      int v = 0;
      while (static_cast<int>(out.size()) < n && !r.at_end()) {
        if (r.next(v) != 0)
          DIAG_ERROR("Problem reading Boundary ID File: ", file, "  Line " + std::to_string(pos));
        out.push_back(v);
      }
      left = !r.at_end();
    }
    return true;
  };
  int nstrings = 0;
  if (!first_value(nstrings)) DIAG_ERROR("Could not read Boundary ID File: ", file, "  The file holds no number of strings");
  if (id > nstrings)
    DIAG_ERROR("Boundary ID number is larger than the number of ",
               "  strings in the Boundary ID File: ", file);
  if (nstrings < 1 || id < 1)
    DIAG_ERROR("Could not read Boundary ID File: ", file,
               "  Line " + std::to_string(pos) + ": " + std::to_string(nstrings) + " strings; string " +
                   std::to_string(id) + " asked for");
  std::vector<int> list;
  for (int s = 1; s <= id; ++s) {
    int n = 0;
    const std::string str = "  String " + std::to_string(s) + " of " + std::to_string(nstrings);
    if (!first_value(n))
      DIAG_ERROR("Could not read Boundary ID File: ", file, str,
                 "  The file ends at line " + std::to_string(lines.size()) + " before its cell count");
    const std::size_t count_line = pos;
    if (n < 0)
      DIAG_ERROR("Could not read Boundary ID File: ", file, str,
                 "  Line " + std::to_string(count_line) + ": a negative cell count " + std::to_string(n));
    if (!values(n, list))
      DIAG_ERROR("Could not read Boundary ID File: ", file, str,
                 "  Line " + std::to_string(count_line) + " gives " + std::to_string(n) + " cells; the file ends at line " +
                     std::to_string(lines.size()) + " after " + std::to_string(list.size()) +
                     " (a count line left blank reads the next number as the count)");
  }
  count = static_cast<int>(list.size());
  ids.assign(list.size());
  for (int i = 1; i <= count; ++i) ids(i) = list[i - 1];
  // Values after the last string the file declares would be dropped without
  // a word (a string added without its count raised, a line pasted twice):
  // warned with their line. The strings after the one asked for are passed
  // over as they stand; one that does not read is left to the boundary that
  // reads it.
  std::size_t last_line = pos;
  for (int s = id + 1; s <= nstrings; ++s) {
    std::size_t at = pos;
    int n = -1;
    while (at < lines.size() && TokenReader(lines[at]).at_end()) ++at;
    if (at >= lines.size() || !parse_int(TokenReader(lines[at]).tokens().front(), n) || n < 0) return;
    pos = at + 1;  // the cells begin on the line after the count's, as read above
    std::vector<std::string> cells;
    while (static_cast<int>(cells.size()) < n) {
      if (pos >= lines.size()) return;
      const TokenReader r(lines[pos++]);
      cells.insert(cells.end(), r.tokens().begin(), r.tokens().end());
    }
    left = static_cast<int>(cells.size()) > n;
    last_line = pos;
  }
  std::size_t extra = left ? last_line : 0;
  for (std::size_t k = last_line; extra == 0 && k < lines.size(); ++k)
    if (!TokenReader(lines[k]).at_end()) extra = k + 1;
  if (extra > 0)
    DIAG_WARNING("Boundary ID file " + file + ": line " + std::to_string(extra) + " holds values after the last of its " +
                     std::to_string(nstrings) + (nstrings == 1 ? " string" : " strings") + "; they are not read",
                 "  The first number of the file gives the number of strings; each string is its cell count, then "
                 "its cells.");
}

void BOUND_ID_READ_XMDF(const std::string& file, const std::string& path, int& count,
                        Array1<int>& ids) {
  int ierr = 0;
  hid_t f = -1, g = -1;
  if (XMDF_FILE_OPEN(file, f, true, ierr) < 0)
    DIAG_ERROR("Could not open XMDF Boundary ID File: ", file, "  Check the input and rerun");
  if (XMDF_GROUP_OPEN(f, path, g, ierr) < 0) {
    XMDF_FILE_CLOSE(f, ierr);
    DIAG_ERROR("Incorrect Boundary ID Path", "  File " + file, "  Path " + path,
               "  Check the input and rerun");
  }
  int n = 0, type = 0;
  bool ok = XMDF_PROP_COUNT(g, "Cells", n, ierr) >= 0 && XMDF_PROP_TYPE(g, "Cells", type, ierr) >= 0 &&
            (type == 1 || type == 5) && n >= 0;
  std::vector<int> buf(static_cast<std::size_t>(ok ? n : 0));
  if (ok && n > 0) ok = XMDF_PROP_READ_INT(g, "Cells", n, buf, ierr) >= 0;
  XMDF_GROUP_CLOSE(g, ierr);
  XMDF_FILE_CLOSE(f, ierr);
  if (!ok)
    DIAG_ERROR("Could not read the integer dataset Cells of the Boundary ID Path", "  File " + file,
               "  Path " + path, "  Check the input and rerun");
  count = n;
  ids.assign(buf.size());
  for (int i = 1; i <= count; ++i) ids(i) = buf[i - 1];
}

void BOUND_CELLSTRINGS_READ() {
  auto get = [](auto& records) {
    for (auto& r : records)
      BOUND_CELLSTRING_GET(r.bidfile, r.bidpath, r.idtype, r.idnum, r.ncells, r.cells, r.faces);
  };
  get(bnd.bcflux);
  get(bnd.bctidal);
  get(bnd.bcwse);
  get(bnd.bcmultiwse);
  get(bnd.bcmultiwsevel);
  get(bnd.bcxshore);
  get(bnd.bcnestwse);
  get(bnd.bcnestwsevel);
  get(bnd.bctdbwse);
  get(bnd.bctdbwsevel);
}

}  // namespace vrx

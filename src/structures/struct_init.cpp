// Set-up of the structure set: the rubble mounds of the dataset block, the
// cell ids mapped to active ids, the checks that need the grid, the bed
// under the structures, and the settings summary.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/text_format.h"
#include "boundary/bound_terms.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "readers/readers.h"
#include "structures/struct_internal.h"
#include "structures/structures.h"

namespace vrx {

// The returned depth is at least MIN_DEPTH, so a positive MIN_DEPTH keeps a dry cell, whose depth
// may be zero or less, from handing zero on to a caller.
float struct_depth(int c) { return std::max(flow.h(c), flow_settings.MIN_DEPTH); }

// Writes the two Forchheimer resistance coefficients: a belongs to the term linear in the
// velocity, b to the quadratic one. The rock diameter d and the porosity n must both be above 0,
// since the formulas divide by them or raise them to negative powers; mounds_from_datasets checks
// this before it calls.
void STRUCT_FORCHHEIMER(int formula, float d, float n, float nu, float g, float& a, float& b) {
  switch (formula) {
    case 1: {  // Sidiropoulou and co-authors
      // r cubed is d to the power -1.5. With d = 0.25, r is 2 and r * r * r is 8, so a becomes
      // 0.02664 times n^0.06.
      const float r = 1.0f / std::sqrt(d);
      a = 0.00333f * r * r * r * std::pow(n, 0.06f);
      b = 0.194f * std::pow(d, -1.265f) * std::pow(n, -1.14f);
      break;
    }
    case 2:  // Kadlec and Knight
      // Both coefficients carry the factor (1 - n), so a porosity of 1, meaning no rock at all,
      // gives no resistance, while a small n makes them grow steeply.
      a = 255.0f * nu * (1.0f - n) / (g * std::pow(n, 3.7f) * d * d);
      b = 2.0f * (1.0f - n) / (g * n * n * n * d);
      break;
    case 3:  // Ward
      // This form ignores the porosity. With d = 0.1, nu = 1e-6 and g = 9.81 it gives a = 0.00367
      // and b = 10.6.
      a = 360.0f * nu / (g * d * d);
      b = 10.44f / (g * d);
      break;
    // Takes any code other than 1, 2 and 3. The dataset mounds do not get here, because
    // mounds_from_datasets maps their codes to 1, 2 or 3 first.
    default:  // porous-medium form
      a = nu * n / d;
      b = n * n / std::sqrt(d);
      break;
  }
}

namespace {

// Adds the control file's path to the message. It is declared noreturn, so the checks below can go
// on after a call as if the tested condition held.
[[noreturn]] void init_fatal(const std::string& what, const std::string& detail) {
  DIAG_ERROR(what, detail, "  Control file: " + control.path);
}

// One value per active cell of a dataset; a failed read is fatal.
std::vector<float> read_mound_dataset(const std::string& what, const std::string& file,
                                      const std::string& path) {
  // The vector counts from 0 while cell ids count from 1, so the value of active cell i is v[i -
  // 1]. It has NCELLS_D entries, though the mounds look only at the first NCELLS.
  std::vector<float> v(static_cast<std::size_t>(grid_sizes.NCELLS_D), 0.0f);
  // An empty file name means that the card was not given. For a property this is reached only when
  // its constant is not above 0 either, which is why the message offers both cards.
  if (file.empty())
    DIAG_ERROR("Rubble mounds: no dataset and no constant for the " + what,
               "  Give its _CONSTANT card (greater than 0) or its _DATASET card.",
               "  Control file: " + control.path);
  int status = 0;
  DATASET_XMDF_SCAL_READ(file, path, v, status);
  if (status != 0)
    DIAG_ERROR("Could not read the rubble-mound " + what + " dataset", "  File: " + file, "  Path: " + path);
  return v;
}

// One mound entry per cell where the selecting dataset is above 0, each
// property taken at that cell (from its constant when that is above 0).
void mounds_from_datasets() {
  // Works on active cells throughout but stores full-grid ids, so that dataset mounds look just
  // like mounds listed by cell when the rest of STRUCT_INIT takes them over. The active ids stay
  // in the local list, which indexes the datasets.
  STRUCTURE_SET& s = structures;
  const int ncells = grid_sizes.NCELLS;
  const std::vector<float> sel = read_mound_dataset("selection", s.rm_file, s.rm_path);
  std::vector<int> cells;
  for (int i = 1; i <= ncells; ++i)
    if (sel[i - 1] > 0.0f) cells.push_back(i);
  const int N = static_cast<int>(cells.size());
  // The count is set before the early return, so a selection without any positive value leaves no
  // mounds and the later loops over them do nothing.
  s.NUMBER_RUBBLE_MOUNDS = N;
  if (N == 0) return;
  s.RUBBLE_MOUND_CELL_END.assign(static_cast<std::size_t>(N) + 1, 0);
  s.RUBBLE_MOUND_CELLS.assign(static_cast<std::size_t>(N));
  for (int m = 1; m <= N; ++m) {
    // Each mound owns exactly one cell, so the running end index equals the mound number. Entry 0
    // stays 0 as the start of the first mound's range.
    s.RUBBLE_MOUND_CELL_END[m] = m;
    // Turned back into the grid file's id because check_one_structure_per_cell compares such ids
    // and STRUCT_INIT maps every mound cell to an active id afterwards. An active id stored here
    // would be mapped twice.
    s.RUBBLE_MOUND_CELLS(m) = grid.CELL_ACT2FULL(cells[m - 1]);
  }
  // The strings and the output array are references into the structure set, so filling p.out fills
  // the set's own array.
  struct Prop {
    const char* what;
    float constant;
    const std::string& file;
    const std::string& path;
    Array1<float>& out;
  };
  Prop props[] = {{"rock diameter", s.rm_diam_const, s.rm_diam_file, s.rm_diam_path, s.ROCK_DIAMETER},
                  {"porosity", s.rm_poro_const, s.rm_poro_file, s.rm_poro_path, s.STRUCTURE_POROSITY},
                  {"base depth", s.rm_base_const, s.rm_base_file, s.rm_base_path, s.STRUCTURE_BASE_DEPTH},
                  {"method", s.rm_meth_const, s.rm_meth_file, s.rm_meth_path, s.FORCHHEIMER_COEFF_METHOD}};
  for (Prop& p : props) {
    p.out.assign(static_cast<std::size_t>(N), p.constant);
    // A positive constant serves all mounds and its dataset is not read, even if one is named.
    // Zero, a negative value or NaN falls through to the dataset.
    if (p.constant > 0.0f) continue;
    const std::vector<float> v = read_mound_dataset(p.what, p.file, p.path);
    for (int m = 1; m <= N; ++m) {
      const float x = v[cells[m - 1] - 1];
      // Written as a negated comparison so that NaN is refused along with zero and negative
      // values. Only mound cells are tested; the dataset may hold anything elsewhere.
      if (!(x > 0.0f))
        DIAG_ERROR("Rubble mounds: the " + std::string(p.what) + " must be greater than 0 at every mound cell",
                   "  Cell: " + free_int(grid.CELL_ACT2FULL(cells[m - 1])) + "  Value: " + free_real(x),
                   "  File: " + p.file, "  Path: " + p.path);
      p.out(m) = x;
    }
  }
  s.FORCHHEIMER_A.assign(static_cast<std::size_t>(N), 0.0f);
  s.FORCHHEIMER_B.assign(static_cast<std::size_t>(N), 0.0f);
  for (int m = 1; m <= N; ++m) {
    // Only the upper bound is left to test, as the loop above has already made sure that each
    // porosity is greater than 0.
    if (s.STRUCTURE_POROSITY(m) > 1.0f)
      DIAG_ERROR("Rubble mounds: the porosity must lie in (0, 1]",
                 "  Cell: " + free_int(s.RUBBLE_MOUND_CELLS(m)) + "  Porosity: " + free_real(s.STRUCTURE_POROSITY(m)));
    // The dataset table: codes 2 and 3 select their formula, every other
    // code Sidiropoulou's.
    const float code = s.FORCHHEIMER_COEFF_METHOD(m);
    // The code is a float and is compared exactly, so 2.0 picks formula 2, while 2.5 or 7 picks
    // formula 1.
    const int formula = code == 2.0f ? 2 : code == 3.0f ? 3 : 1;
    STRUCT_FORCHHEIMER(formula, s.ROCK_DIAMETER(m), s.STRUCTURE_POROSITY(m),
                       flow_settings.WATER_VISCOSITY_KINEMATIC, flow_settings.GRAVITY, s.FORCHHEIMER_A(m),
                       s.FORCHHEIMER_B(m));
  }
  // Tells STRUCT_INIT that the base depths are filled in, so that it shifts them to the reference
  // height and sets the bed of the mound cells from them.
  s.mound_base_given = true;
}

// Every gate and weir cell needs a neighbour across a face of each of its
// two directions; face directions exist only on Cartesian and telescoping
// grids.
void check_sides(const char* kind, int count, const std::vector<int>& end, const Array1<int>& cells,
                 const Array1<int>& face, const Array1<int>& back) {
  // The face arrays hold one direction per structure and the cell list one id per cell. The ids
  // must be active ones by now, since they index the grid's face tables.
  if (count == 0) return;
  for (int s = 1; s <= count; ++s)
    for (int j = first_of(end, s); j <= last_of(end, s); ++j) {
      const int c = cells(j);
      // A cell may have several faces in one direction, so one match is enough for each side.
      // Without this check side_levels would find no neighbour on that side, mark the cell as not
      // wet and let it pass no water for the whole run.
      bool f = false, b = false;
      for (int k = 1; k <= grid.ncface(c); ++k) {
        f = f || grid.FACE_DIR(k, c) == face(s);
        b = b || grid.FACE_DIR(k, c) == back(s);
      }
      if (!f || !b)
        init_fatal(std::string(kind) + ": a structure cell has no face on one of its two sides",
                   "  Cell: " + free_int(grid.CELL_ACT2FULL(c)) + "  Structure: " + free_int(s));
    }
}

// Unset real values arrive as NaN and an unset orientation as a number below 1; each is caught
// here, before the flux law or the bed could use it.
void check_gates() {
  const STRUCTURE_SET& s = structures;
  const int n = s.NUMBER_TIDE_GATE;
  if (n == 0) return;
  // The size test also catches a schedule that covers fewer or more gates than are defined; the
  // loop below reads OPERATION_TYPE for every gate.
  if (!s.schedule_read || static_cast<int>(s.OPERATION_TYPE.size()) != n)
    init_fatal("Tide gates defined without an operation schedule",
               "  Give SCHEDULE_BEGIN in the tide-gate block or a TIDE_GATE_OPERATION_SCHEDULE card.");
  for (int g = 1; g <= n; ++g) {
    const auto gs = "  Tide gate: " + free_int(g);
    for (float v : {s.tg_flow_coef_fwd(g), s.OPEN_HEIGHT(g), s.BOTTOM_ELEVATION(g)})
      if (std::isnan(v))
        init_fatal("Tide gate without FLOW_COEFFICIENT, OPEN_HEIGHT or BOTTOM_ELEVATION", gs);
    if (s.tg_orientation(g) < 1) init_fatal("Tide gate without ORIENTATION", gs);
    for (int j = first_of(s.TIDE_GATE_CELL_END, g); j <= last_of(s.TIDE_GATE_CELL_END, g); ++j)
      if (std::isnan(s.tg_distribution_coefficient(j)))
        init_fatal("Tide gate without DISTRIBUTION_COEFFICIENT", gs);
    // The schedule values of all gates lie in one array, and gate g owns entries e0 + 1 to e1. If
    // gate 1 has three values, e0 is 0 and e1 is 3, and its period is SCHEDULE_VALUES(2).
    const int e0 = s.CONTROL_ELEMENT_END[g - 1], e1 = s.CONTROL_ELEMENT_END[g];
    if (s.OPERATION_TYPE(g) == 1) {
      if (e1 - e0 < 3) init_fatal("A regular tide gate needs three schedule values: start, period, duration", gs);
      // The count is tested first because this reads the gate's second value, which with a shorter
      // list could belong to the next gate.
      if (!(s.SCHEDULE_VALUES(e0 + 2) > 0.0f))
        init_fatal("The period (REG_OPEN_FREQUENCY) of a regular tide gate must be greater than 0", gs);
    } else if (s.OPERATION_TYPE(g) == 2 && (e1 - e0 < 2 || (e1 - e0) % 2 != 0)) {
      // An odd count leaves its last start time without a duration.
      init_fatal("A designated tide gate's schedule values are pairs of start time and open duration",
                 gs + ", schedule values: " + free_int(e1 - e0));
    }
  }
}

// Follows the rules of check_gates: NaN marks a value that was not given, and an orientation below
// 1 one that was not set.
void check_weirs() {
  const STRUCTURE_SET& s = structures;
  for (int w = 1; w <= s.NUMBER_WEIRS; ++w) {
    const auto ws = "  Weir: " + free_int(w);
    if (std::isnan(s.weir_flow_coef_fwd(w)) || std::isnan(s.CREST_ELEVATION(w)))
      init_fatal("Weir without FLOW_COEFFICIENT or CREST_ELEVATION", ws);
    if (s.weir_orientation(w) < 1) init_fatal("Weir without ORIENTATION", ws);
    for (int j = first_of(s.WEIR_CELL_END, w); j <= last_of(s.WEIR_CELL_END, w); ++j)
      if (std::isnan(s.weir_distribution_coefficient(j))) init_fatal("Weir without DISTRIBUTION_COEFFICIENT", ws);
  }
}

// Required culvert values, a circular barrel's height, and a positive loss
// sum in both directions.
void check_culverts() {
  // Not only a check: it also fills in the height of circular barrels. It runs while the end cells
  // still hold the ids read from the input, where 0 means that none was given.
  STRUCTURE_SET& s = structures;
  const std::string where = "  Control file: " + control.path + ", line " + std::to_string(s.culvert_line);
  for (int k = 1; k <= s.NUMBER_CULVERTS; ++k) {
    const auto missing = [&](const char* card) {
      DIAG_ERROR("Culvert " + free_int(k) + " has no " + card, where);
    };
    if (s.culv_cell_bay(k) == 0 || s.culv_cell_sea(k) == 0) missing("CELLS");
    if (std::isnan(s.WIDTH(k))) missing("WIDTH or RADIUS");
    if (std::isnan(s.HEIGHT(k))) {
      if (s.culv_type(k) != 1) missing("HEIGHT");
      // WIDTH is known to be set here, as the line before would have stopped the run. A circular
      // barrel that does give a HEIGHT keeps it, provided it is not above the diameter.
      s.HEIGHT(k) = s.WIDTH(k);  // a circular barrel: its diameter
    }
    if (std::isnan(s.LENGTH(k))) missing("LENGTH");
    if (std::isnan(s.INVERT_ELEVATION_BAY(k)) || std::isnan(s.INVERT_ELEVATION_SEA(k))) missing("INVERT_ELEVATIONS");
    if (std::isnan(s.OUTFLOW_ANGLE_BAY(k)) || std::isnan(s.OUTFLOW_ANGLE_SEA(k))) missing("OUTFLOW_ANGLES");
    // The negated comparisons also refuse NaN. Width and height must be positive before the
    // hydraulic radius below is formed from them.
    if (!(s.WIDTH(k) > 0.0f) || !(s.HEIGHT(k) > 0.0f) || !(s.LENGTH(k) > 0.0f))
      DIAG_ERROR("Culvert " + free_int(k) + ": WIDTH, HEIGHT and LENGTH must be greater than 0", where);
    if (s.culv_type(k) == 1 && s.HEIGHT(k) > s.WIDTH(k))
      DIAG_ERROR("Culvert " + free_int(k) + ": the HEIGHT of a circular barrel must not exceed its diameter", where);
    const float W = s.WIDTH(k), h = s.HEIGHT(k), r = s.RADIUS(k);
    // The hydraulic radius and friction term of full flow, formed as culvert_flux forms them. A
    // box with W = 2 and h = 1 has Rf = 0.333; with f = 0.03 and L = 20 the friction term is 0.45.
    const float Rf = s.culv_type(k) == 1 ? 0.5f * r : 0.5f * W * h / (h + W);
    const float fr = 0.25f * s.DARCY_FRICTION_FACTOR(k) * s.LENGTH(k) / Rf;
    // Water running from bay to sea enters at the bay end and leaves at the sea end, so the two
    // losses come from opposite ends. Each sum is tested because culvert_flux takes the square
    // root of 2g divided by it.
    const float k_bs = s.ENTRY_HEAD_LOSS_BAY(k) + s.EXIT_HEAD_LOSS_SEA(k) + fr;
    const float k_sb = s.ENTRY_HEAD_LOSS_SEA(k) + s.EXIT_HEAD_LOSS_BAY(k) + fr;
    if (!(k_bs > 0.0f) || !(k_sb > 0.0f) || !(s.MANNINGS_COEFFICIENT(k) > 0.0f))
      DIAG_ERROR("Culvert " + free_int(k) + ": the loss coefficients and friction must add up to more than 0",
                 "  (entry, exit and Darcy friction of full flow; Manning's n of part-full flow)", where);
  }
}

// The structures act only through the hook tables of the areas they join: a
// row left empty would drop their terms silently.
void check_hooks() {
  const STRUCTURE_SET& s = structures;
  const bool any = s.NUMBER_TIDE_GATE + s.NUMBER_WEIRS + s.NUMBER_CULVERTS + s.NUMBER_RUBBLE_MOUNDS > 0;
  // The conjunction is true only if each of these entries is set, so a single empty one stops a
  // run that has structures. A run without structures may leave them empty.
  const bool rows = flow_hooks.STRUCT_WETDRY && flow_hooks.STRUCT_COPY_VALUES && flow_hooks.STRUCT_EDDYVIS &&
                    bound_terms_hooks.STRUCT_FLUX && bound_terms_hooks.STRUCT_BOUND_UV &&
                    bound_terms_hooks.STRUCT_BOUND_PP && flow_step_hooks.STRUCT_SOLID_STORAGE &&
                    flow_step_hooks.STRUCT_STEP_OUTPUT;
  if (any && !rows)
    DIAG_ERROR("Hydraulic structures are not connected to the flow step in this build",
               "  A structure hook of the flow, boundary or step table is empty.");
  // Tested apart from the structures, since vegetation can be on in a run that has none.
  if (vegetation.VEG_ON && !flow_step_hooks.VEG_DRAG)
    DIAG_ERROR("Vegetation drag is not connected to the flow step in this build");
}

// The faces whose pressure-velocity coefficient STRUCT_BOUND_PP takes from
// the drag of both cells: every face of a cell that carries mound drag (a
// mound cell or a neighbour outside the mounds), each face once.
void mound_drag_faces_init() {
  // Needs mound_of_cell in active ids. The first pass marks the mound cells and their neighbours,
  // the second lists the faces of the marked cells. The list is cleared first, so a repeated call
  // does not add to an old one.
  STRUCTURE_SET& s = structures;
  const GRID_ARRAYS& g = grid;
  const int ncells = grid_sizes.NCELLS;
  s.mound_drag_faces.clear();
  if (s.NUMBER_RUBBLE_MOUNDS == 0) return;
  std::vector<char> drag(static_cast<std::size_t>(ncells) + 1, 0);
  for (int c = 1; c <= ncells; ++c) {
    if (s.mound_of_cell(c) == 0) continue;
    drag[static_cast<std::size_t>(c)] = 1;
    for (int k = 1; k <= g.ncface(c); ++k) {
      const int nb = g.cell2cell(k, c);
      // Ids above ncells lie beyond the active cells and have no entry in the marks, so they must
      // be skipped before indexing.
      if (nb <= ncells) drag[static_cast<std::size_t>(nb)] = 1;
    }
  }
  for (int c = 1; c <= ncells; ++c) {
    if (drag[static_cast<std::size_t>(c)] == 0) continue;
    for (int k = 1; k <= g.ncface(c); ++k) {
      const int nb = g.cell2cell(k, c);
      // A face between two marked cells would be met from both, so only the lower id records it:
      // for cells 4 and 7 it is stored at 4 and skipped at 7. If the neighbour is unmarked, the
      // marked cell records it whatever its id. Faces towards ids above ncells are left out.
      if (nb > ncells || (drag[static_cast<std::size_t>(nb)] != 0 && nb < c)) continue;
      // The list is flat, with a cell id followed by the face's number within that cell, so it has
      // to be read two entries at a time.
      s.mound_drag_faces.push_back(c);
      s.mound_drag_faces.push_back(k);
    }
  }
}

// A cell belongs to one structure: a gate or weir cell stays dry and passes
// its own law's discharge, a mound cell carries its rock, a culvert end takes
// its barrel's water, and two of them on one cell would act on each other's
// neighbours twice. Culverts may share an end cell (barrels side by side).
// Cell ids are still the grid file's.
void check_one_structure_per_cell() {
  const STRUCTURE_SET& s = structures;
  std::map<int, std::string> owner;
  const auto claim = [&](int cell, const std::string& who, bool culvert) {
    // emplace leaves an existing entry alone, so the map keeps the first claimant and the message
    // can name both. A structure that lists the same cell twice is let through, because the
    // owner's name is the same.
    const auto [it, fresh] = owner.emplace(cell, who);
    if (fresh || it->second == who) return;
    if (culvert && it->second.rfind("Culvert", 0) == 0) return;
    init_fatal("A cell belongs to one structure: cell " + free_int(cell) + " is in " + it->second + " and in " + who,
               "  Give each structure cells of its own.");
  };
  for (int g = 1; g <= s.NUMBER_TIDE_GATE; ++g)
    for (int j = first_of(s.TIDE_GATE_CELL_END, g); j <= last_of(s.TIDE_GATE_CELL_END, g); ++j)
      claim(s.tg_cells(j), "tide gate " + free_int(g), false);
  for (int w = 1; w <= s.NUMBER_WEIRS; ++w)
    for (int j = first_of(s.WEIR_CELL_END, w); j <= last_of(s.WEIR_CELL_END, w); ++j)
      claim(s.weir_cells(j), "weir " + free_int(w), false);
  for (int m = 1; m <= s.NUMBER_RUBBLE_MOUNDS; ++m)
    for (int j = first_of(s.RUBBLE_MOUND_CELL_END, m); j <= last_of(s.RUBBLE_MOUND_CELL_END, m); ++j)
      claim(s.RUBBLE_MOUND_CELLS(j), "rubble mound " + free_int(m), false);
  for (int k = 1; k <= s.NUMBER_CULVERTS; ++k) {
    claim(s.culv_cell_bay(k), "culvert " + free_int(k) + " (bay end)", true);
    claim(s.culv_cell_sea(k), "culvert " + free_int(k) + " (sea end)", true);
  }
}

// Structures stand on cells of a Cartesian or telescoping grid: their cells
// are full-grid ids and gates and weirs act across faces of a direction, and
// a 2dm mesh has neither. The first kind the control file asks for is named
// with the card and line that define it.
void refuse_on_mesh() {
  const STRUCTURE_SET& s = structures;
  if (grid_settings.MESH_TYPE != MESH_2DM) return;
  struct Kind {
    const char* what;
    bool asked;
    const std::string& card;
    std::size_t line;
  };
  // The mounds are also recognised by their block flag, because this runs before
  // mounds_from_datasets has counted them. The order of the rows decides which kind is named when
  // several are present.
  const Kind kinds[] = {{"Tide gates", s.NUMBER_TIDE_GATE > 0, s.gates_card, s.gates_line},
                        {"Weirs", s.NUMBER_WEIRS > 0, s.weirs_card, s.weirs_line},
                        {"Culverts", s.NUMBER_CULVERTS > 0, s.culverts_card, s.culverts_line},
                        {"Rubble mounds", s.NUMBER_RUBBLE_MOUNDS > 0 || s.RUBBLE_MOUND_BLOCK_READ == 1,
                         s.mounds_card, s.mounds_line}};
  for (const Kind& k : kinds)
    if (k.asked)
      DIAG_ERROR("Structures need a Cartesian or telescoping grid; the grid is a 2dm mesh",
                 "  " + std::string(k.what) + " of the " + k.card + " card, line " + std::to_string(k.line) +
                     " of " + control.path);
}

}  // namespace

// The order of the steps matters. Dataset mounds come first so that they take part in the
// ownership check, which needs the grid file's ids; then the ids are mapped, and only after that
// can the side checks, the bed and the mound tables index the grid. Elevations are shifted before
// they are compared with the bed.
void STRUCT_INIT() {
  STRUCTURE_SET& s = structures;
  refuse_on_mesh();
  if (s.RUBBLE_MOUND_BLOCK_READ == 1) mounds_from_datasets();
  check_one_structure_per_cell();
  // Cell ids of the grid file to active ids.
  if (s.NUMBER_TIDE_GATE > 0) GRID_FULL2ACT_ID(std::span<int>(s.tg_cells.data(), s.tg_cells.size()), "CELLS of the tide gates (TIDE_GATE_BEGIN or TIDE_GATE card)");
  if (s.NUMBER_WEIRS > 0) GRID_FULL2ACT_ID(std::span<int>(s.weir_cells.data(), s.weir_cells.size()), "CELLS of the weirs (WEIR_BEGIN or WEIR card)");
  check_culverts();
  if (s.NUMBER_CULVERTS > 0) {
    GRID_FULL2ACT_ID(std::span<int>(s.culv_cell_bay.data(), s.culv_cell_bay.size()), "the bay-side cells of the culverts (CULVERT_BEGIN or CULVERT card)");
    GRID_FULL2ACT_ID(std::span<int>(s.culv_cell_sea.data(), s.culv_cell_sea.size()), "the sea-side cells of the culverts (CULVERT_BEGIN or CULVERT card)");
  }
  // Covers both mounds listed by cell and those built from datasets, which stored full-grid ids
  // for this purpose.
  if (s.NUMBER_RUBBLE_MOUNDS > 0)
    GRID_FULL2ACT_ID(std::span<int>(s.RUBBLE_MOUND_CELLS.data(), s.RUBBLE_MOUND_CELLS.size()),
                     "CELLS of the rubble mounds (RUBBLE_MOUND_BEGIN or RUBBLE_MOUND card)");
  check_gates();
  check_weirs();
  check_sides("Tide gates", s.NUMBER_TIDE_GATE, s.TIDE_GATE_CELL_END, s.tg_cells, s.TIDE_GATE_FACE,
              s.TIDE_GATE_FACE_BACK);
  check_sides("Weirs", s.NUMBER_WEIRS, s.WEIR_CELL_END, s.weir_cells, s.WEIR_FACE, s.WEIR_FACE_BACK);

  // The structures' elevations, held above the run's reference height as
  // the bed is (grid/level_datum.h).
  if (level_datum.z != 0.0) {
    // The bed is already held relative to the reference height, so the max and min below would
    // compare different zero levels without this shift. It changes the stored values in place and
    // must be done once only.
    for (int g = 1; g <= s.NUMBER_TIDE_GATE; ++g) s.BOTTOM_ELEVATION(g) = LEVEL_IN(s.BOTTOM_ELEVATION(g));
    for (int w = 1; w <= s.NUMBER_WEIRS; ++w) s.CREST_ELEVATION(w) = LEVEL_IN(s.CREST_ELEVATION(w));
    for (int k = 1; k <= s.NUMBER_CULVERTS; ++k) {
      s.INVERT_ELEVATION_BAY(k) = LEVEL_IN(s.INVERT_ELEVATION_BAY(k));
      s.INVERT_ELEVATION_SEA(k) = LEVEL_IN(s.INVERT_ELEVATION_SEA(k));
    }
    // The base is a depth, counted downwards, so it needs DEPTH_IN rather than LEVEL_IN. Without
    // given bases there is nothing to shift.
    if (s.mound_base_given)
      for (int m = 1; m <= s.NUMBER_RUBBLE_MOUNDS; ++m) s.STRUCTURE_BASE_DEPTH(m) = DEPTH_IN(s.STRUCTURE_BASE_DEPTH(m));
  }

  // The bed under the structures, kind after kind.
  Array1<float>& zb = grid.zb;
  // The bed is only ever raised to the sill: a bed at -5 under a sill at -2 becomes -2, while a
  // bed at -1 stays.
  for (int g = 1; g <= s.NUMBER_TIDE_GATE; ++g)
    for (int j = first_of(s.TIDE_GATE_CELL_END, g); j <= last_of(s.TIDE_GATE_CELL_END, g); ++j)
      zb(s.tg_cells(j)) = std::max(zb(s.tg_cells(j)), s.BOTTOM_ELEVATION(g));
  // weir_flux measures its head from the bed of the cell and not from CREST_ELEVATION, so this
  // step is what brings the crest into the weir law.
  for (int w = 1; w <= s.NUMBER_WEIRS; ++w)
    for (int j = first_of(s.WEIR_CELL_END, w); j <= last_of(s.WEIR_CELL_END, w); ++j)
      zb(s.weir_cells(j)) = std::max(zb(s.weir_cells(j)), s.CREST_ELEVATION(w));
  for (int k = 1; k <= s.NUMBER_CULVERTS; ++k) {
    // Culvert ends go the other way: the bed is lowered to the invert where it stands higher, so
    // that it does not block the mouth of the barrel, and a deeper bed is kept. With culverts
    // sharing a cell the lowest invert wins.
    zb(s.culv_cell_bay(k)) = std::min(zb(s.culv_cell_bay(k)), s.INVERT_ELEVATION_BAY(k));
    zb(s.culv_cell_sea(k)) = std::min(zb(s.culv_cell_sea(k)), s.INVERT_ELEVATION_SEA(k));
  }
  // 0 means that the cell has no mound. mound_drag_faces_init relies on this, so the table is
  // built even for a run without mounds.
  s.mound_of_cell.assign(static_cast<std::size_t>(grid_sizes.NCELLS_D), 0);
  for (int m = 1; m <= s.NUMBER_RUBBLE_MOUNDS; ++m)
    for (int j = first_of(s.RUBBLE_MOUND_CELL_END, m); j <= last_of(s.RUBBLE_MOUND_CELL_END, m); ++j) {
      const int c = s.RUBBLE_MOUND_CELLS(j);
      s.mound_of_cell(c) = m;
      // A depth is positive downwards, so a base depth of 3 puts the bed at -3. Unlike the gates
      // and weirs this replaces the bed outright, whether it was higher or lower.
      if (s.mound_base_given) zb(c) = -s.STRUCTURE_BASE_DEPTH(m);
    }
  // Left empty when there are no mounds. Otherwise it is 1 in open cells and the porosity in mound
  // cells, the part of the volume that water can fill.
  s.water_share.clear();
  if (s.NUMBER_RUBBLE_MOUNDS > 0) {
    s.water_share.assign(static_cast<std::size_t>(grid_sizes.NCELLS_D), 1.0f);
    for (int m = 1; m <= s.NUMBER_RUBBLE_MOUNDS; ++m)
      for (int j = first_of(s.RUBBLE_MOUND_CELL_END, m); j <= last_of(s.RUBBLE_MOUND_CELL_END, m); ++j)
        s.water_share(s.RUBBLE_MOUND_CELLS(j)) = s.STRUCTURE_POROSITY(m);
  }
  // Must follow the filling of mound_of_cell, from which it finds the cells with drag.
  mound_drag_faces_init();
  if (vegetation.VEG_ON) VEG_READ();
  check_hooks();
}

// Gathers the lines first and sends them as one message. It expects STRUCT_INIT to have run, since
// the elevations are turned back with LEVEL_OUT from the values held above the reference height.
void STRUCT_SUMMARY() {
  const STRUCTURE_SET& s = structures;
  std::vector<std::string> lines;
  if (s.NUMBER_TIDE_GATE + s.NUMBER_WEIRS + s.NUMBER_CULVERTS <= 0) {
    lines.emplace_back("  Structures:                   OFF");
  } else {
    lines.emplace_back("  Structures:                   ON");
    if (s.NUMBER_TIDE_GATE > 0) lines.push_back("    Number of Tidal Gates: " + fmt_I(s.NUMBER_TIDE_GATE, 8));
    if (s.NUMBER_WEIRS > 0) {
      lines.push_back("    Number of Weirs: " + fmt_I(s.NUMBER_WEIRS, 8));
      lines.emplace_back("                                  Flow Coefficients     Crest");
      lines.emplace_back("    ID, Cells, Orientation, Type,  Forward, Backward,  Elevation, Meth");
      // The number of cells is the length of the weir's index range: a range from 4 to 6 gives 3.
      // The crest printed is the level in the user's datum, not the bed that the weir law uses.
      for (int w = 1; w <= s.NUMBER_WEIRS; ++w)
        lines.push_back(fmt_I(w, 5) + fmt_I(last_of(s.WEIR_CELL_END, w) - first_of(s.WEIR_CELL_END, w) + 1, 7) +
                        fmt_I(s.weir_orientation(w), 13) + fmt_I(s.weir_type(w), 6) + fmt_X(2) +
                        fmt_F(s.weir_flow_coef_fwd(w), 8, 3) + fmt_F(s.weir_flow_coef_back(w), 10, 3) +
                        fmt_F(static_cast<float>(LEVEL_OUT(s.CREST_ELEVATION(w))), 12, 3) + fmt_I(s.weir_meth(w), 6));
    }
    if (s.NUMBER_CULVERTS > 0) {
      lines.push_back("    Number of Culverts:     " + fmt_I(s.NUMBER_CULVERTS, 8));
      lines.emplace_back(
          "                                                 Loss Coefficients                     Outflow");
      lines.emplace_back(
          "                                     Elevation    Exit      Entry     Friction         Angles ");
      lines.emplace_back(
          "    ID, Type, Width, Height, Length, Bay, Sea,  Bay, Sea, Bay, Sea, Darcy, Mannings, Bay,    Sea");
      // Degrees per radian: the outflow angles are held in radians and printed in degrees, so
      // 1.5708 appears as 90.00.
      constexpr double deg = 57.295776;
      for (int k = 1; k <= s.NUMBER_CULVERTS; ++k)
        lines.push_back(fmt_I(k, 5) + fmt_I(s.culv_type(k), 5) + fmt_X(2) + fmt_F(s.WIDTH(k), 7, 3) +
                        fmt_F(s.HEIGHT(k), 7, 3) + fmt_X(1) + fmt_F(s.LENGTH(k), 7, 2) + fmt_X(1) +
                        fmt_F(static_cast<float>(LEVEL_OUT(s.INVERT_ELEVATION_BAY(k))), 6, 2) +
                        fmt_F(static_cast<float>(LEVEL_OUT(s.INVERT_ELEVATION_SEA(k))), 6, 2) +
                        fmt_F(s.EXIT_HEAD_LOSS_BAY(k), 5, 2) + fmt_F(s.EXIT_HEAD_LOSS_SEA(k), 5, 2) +
                        fmt_F(s.ENTRY_HEAD_LOSS_BAY(k), 5, 2) + fmt_F(s.ENTRY_HEAD_LOSS_SEA(k), 5, 2) +
                        fmt_F(s.DARCY_FRICTION_FACTOR(k), 6, 3) + fmt_X(2) +
                        fmt_F(s.MANNINGS_COEFFICIENT(k), 6, 3) + fmt_X(2) +
                        fmt_F(s.OUTFLOW_ANGLE_BAY(k) * deg, 7, 2) + fmt_F(s.OUTFLOW_ANGLE_SEA(k) * deg, 7, 2));
    }
  }
  std::string text;
  // The line break goes before every line but the first, so the message does not end in an empty
  // line.
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  DIAG_MESSAGE(text);
  VEG_SUMMARY();
}

}  // namespace vrx

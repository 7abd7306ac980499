// Hydraulic structures and vegetation.
//
// The area owns the structure set (tide gates with their operation
// schedules, weirs, culverts, rubble mounds) and the vegetation data. The
// cards fill the input arrays; STRUCT_INIT maps the cell ids to active ids
// and changes the bed under the structures; the run-time hooks below put the
// structures into the flow step. Everything runs on the single thread of
// control and touches only structure cells and their neighbours.
//
// Where the hooks sit in a flow step (the top area fills the hook tables):
//   FLOW_WETDRY            STRUCT_WETDRY        gates open/close, structure cells' wet flags
//   FLOW_POND              STRUCT_COPY_VALUES   structure cells seed the ponding fill
//   BOUND_FLUX_FACES       STRUCT_FLUX          discharges and their derivatives
//   BOUND_UV (last)        STRUCT_BOUND_UV      jets, resistance, culvert outflow, mound drag
//   BOUND_PP (last)        STRUCT_BOUND_PP      discharges into continuity, mound solid storage
//   FLOW_EDDYVIS (last)    STRUCT_EDDYVIS       no turbulent viscosity at mound faces
//   after a completed step STRUCT_STEP_OUTPUT   totals, fort.107/207/108/208, culvert lines
//   FLOW_IMP (step start)  STRUCT_STEP_KEEP     the culverts' discharges the step starts from
//   FLOW_RESTORE_STEP_START STRUCT_STEP_RESTORE  taken back for a step taken again
//   FLOW_WATER_BALANCE     STRUCT_SOLID_STORAGE the mounds' rock holds no water
//   momentum forcing       VEG_DRAG_STEP        vegetation drag (when switched on)
// and, taking the other areas' arrays as arguments:
//   SED_INIT               STRUCT_HARDBOTTOM    gate sills become hard bottom
//   SED_IMP                STRUCT_SED_TERMS     sediment through gates, weirs, culverts
//   SED_IMP                STRUCT_SED_ZERO      no bed change at gates and weirs, dzb/φ in mounds
//   BOUND_SAL (last)       STRUCT_BOUND_SAL     salt through gates, weirs, culverts
//   SAL_IMP (each solve)   STRUCT_SAL_LINKS     culverts' salt at the upstream end's latest salinity
//
// Structure faces: a gate or weir has a face code F (its ORIENTATION, a
// grid face direction 1 north, 2 east, 3 south, 4 west) and the opposite
// code B. Its per-cell discharge (m^2/s per metre of face) is positive from
// the neighbours across B faces to those across F faces:
//
//            F = 2 (east)
//     [nb across B] -> [gate cell] -> [nb across F]
//
// A culvert joins a bay-end cell and a sea-end cell; its discharge is
// positive from the bay end to the sea end.
//
// Lists with a variable number of items per structure (cells of a gate,
// weir or mound; schedule values) are one flat list plus an end array with
// element 0 = 0 and element i = position of structure i's last item.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/arrays.h"

namespace vrx {

struct STRUCTURE_SET {
  // ---- tide gates -----------------------------------------------------------
  int NUMBER_TIDE_GATE = 0;
  std::vector<int> TIDE_GATE_CELL_END;       // 0..n
  Array1<int> tg_cells;                      // full ids as read, active after STRUCT_INIT
  Array1<float> tg_distribution_coefficient; // per gate cell
  Array1<int> tg_orientation, tg_meth;       // per gate
  Array1<float> tg_flow_coef_fwd, tg_flow_coef_back;  // FLOW_COEFFICIENT (g,1), (g,2)
  Array1<float> OPEN_HEIGHT, BOTTOM_ELEVATION;
  Array1<int> TIDE_GATE_FACE, TIDE_GATE_FACE_BACK;
  Array1<int> TIDE_GATE_CELL_OPEN;
  Array1<float> TIDE_GATE_CELL_FLUX, TIDE_GATE_CELL_DFLUX_UP, TIDE_GATE_CELL_DFLUX_DOWN;
  Array1<float> TIDE_GATE_FLUX;
  // Operation schedules: type 1 REG, 2 DES, 3 EBB, 4 always open.
  bool schedule_read = false;
  Array1<int> OPERATION_TYPE;
  std::vector<int> CONTROL_ELEMENT_END;      // 0..n
  Array1<float> SCHEDULE_VALUES;             // hours

  // ---- weirs ------------------------------------------------------------------
  int NUMBER_WEIRS = 0;
  std::vector<int> WEIR_CELL_END;            // 0..n
  Array1<int> weir_cells;
  Array1<float> weir_distribution_coefficient;
  Array1<int> weir_orientation, weir_type, weir_meth;
  Array1<float> weir_flow_coef_fwd, weir_flow_coef_back;
  Array1<float> CREST_ELEVATION;
  Array1<int> WEIR_FACE, WEIR_FACE_BACK;
  Array1<float> WEIR_CELL_FLUX, WEIR_CELL_DFLUX_UP, WEIR_CELL_DFLUX_DOWN;
  Array1<float> WEIR_FLUX;

  // ---- culverts ------------------------------------------------------------------
  int NUMBER_CULVERTS = 0;
  Array1<int> culv_cell_bay, culv_cell_sea;
  Array1<int> culv_type;                     // 1 circular, 2 box
  Array1<int> FLAP_GATE;
  Array1<float> RADIUS, WIDTH, HEIGHT, LENGTH;
  Array1<float> DARCY_FRICTION_FACTOR, MANNINGS_COEFFICIENT;
  Array1<float> INVERT_ELEVATION_BAY, INVERT_ELEVATION_SEA;
  Array1<float> ENTRY_HEAD_LOSS_BAY, ENTRY_HEAD_LOSS_SEA;
  Array1<float> EXIT_HEAD_LOSS_BAY, EXIT_HEAD_LOSS_SEA;
  Array1<float> OUTFLOW_ANGLE_BAY, OUTFLOW_ANGLE_SEA;  // radians
  Array1<float> CULVERT_FLUX, CULVERT_DFLUX_BAY, CULVERT_DFLUX_SEA, CULVERT_VELOCITY;
  // The same as the flow step started from them: each outer iteration moves
  // a discharge halfway towards the culvert law's, so a step redone shorter
  // takes them back rather than go on from its failed attempt's.
  Array1<float> CULVERT_FLUX1, CULVERT_DFLUX_BAY1, CULVERT_DFLUX_SEA1, CULVERT_VELOCITY1;
  std::size_t culvert_line = 0;              // line of the culvert card (messages)

  // ---- rubble mounds -----------------------------------------------------------
  int NUMBER_RUBBLE_MOUNDS = 0;
  std::vector<int> RUBBLE_MOUND_CELL_END;    // 0..N
  Array1<int> RUBBLE_MOUND_CELLS;
  Array1<float> ROCK_DIAMETER, STRUCTURE_POROSITY, STRUCTURE_BASE_DEPTH;
  Array1<float> FORCHHEIMER_COEFF_METHOD, FORCHHEIMER_A, FORCHHEIMER_B;
  bool mound_base_given = false;             // one-line mounds keep their bed
  int RUBBLE_MOUND_BLOCK_READ = 0;
  // Block settings: selecting dataset, property datasets and constants.
  std::string rm_file, rm_path;
  std::string rm_diam_file, rm_diam_path, rm_poro_file, rm_poro_path;
  std::string rm_base_file, rm_base_path, rm_meth_file, rm_meth_path;
  float rm_diam_const = 0, rm_poro_const = 0, rm_base_const = 0, rm_meth_const = 0;
  // Mound entry of each cell (0: none), NCELLS_D; built by STRUCT_INIT.
  Array1<int> mound_of_cell;
  // Share of each cell's volume open to water, NCELLS_D: the porosity in
  // mound cells, 1 elsewhere; empty without mounds. Built by STRUCT_INIT;
  // the transport steps store salt and sediment in it, as the flow stores
  // the water.
  Array1<float> water_share;
  // Faces of the cells that carry mound drag (mound cells and their half-drag
  // neighbours), each once as (cell, face) pairs; built by STRUCT_INIT.
  std::vector<int> mound_drag_faces;
  // Work of the sediment terms (NCELLS_D, sized at first use): each gate and
  // weir neighbour's nominal structure outflow and the ratio of the water
  // its continuity moved to it.
  Array1<float> sed_nominal, sed_ratio;
  // The culverts that carried water in the salinity step in hand: the
  // upstream and downstream ends and the water (m^3/s) that left upstream.
  struct CULVERT_LINK {
    int up = 0, down = 0;
    float w = 0.0f;
  };
  std::vector<CULVERT_LINK> culv_links;

  // Which kinds have been defined (a second definition is refused), and the
  // card and control-file line that defined each (set-up messages).
  bool gates_defined = false, weirs_defined = false, culverts_defined = false,
       mounds_defined = false;
  std::string gates_card, weirs_card, culverts_card, mounds_card;
  std::size_t gates_line = 0, weirs_line = 0, culverts_line = 0, mounds_line = 0;
};
inline STRUCTURE_SET structures;

// The step record: the four series files, opened (truncated) at their first
// record of the run and kept open; the C library flushes them at exit and
// before a fatal stop.
struct STRUCT_RECORD_FILES {
  std::FILE* f107 = nullptr;
  std::FILE* f207 = nullptr;
  std::FILE* f108 = nullptr;
  std::FILE* f208 = nullptr;
};
inline STRUCT_RECORD_FILES struct_record_files;

struct VEGETATION_DATA {
  bool VEG_ON = false;
  std::string VEG_DENSITY_FILE, VEG_DENSITY_PATH;
  float VEG_HEIGHT = 1.0f;
  float VEG_DIAMETER = 0.0064f;
  float VEG_DRAG_FACTOR = 1.0f;
  float VEG_DRAG_COEFFICIENT = 0.75f;
  Array1<float> VEG_STEM_DENSITY;  // stems per m^2 of bed, NCELLS_D
};
inline VEGETATION_DATA vegetation;

// ---- entry points of the run control ---------------------------------------------
void STRUCT_DEFAULTS();
// Structure cards, and the vegetation cards after them.
void STRUCT_CARDS(std::string_view card, bool& found);
void STRUCT_INIT();
void STRUCT_SUMMARY();
// Closes the series files (end of the run; tests).
void STRUCT_CLOSE_FILES();

// One array of the structures' step-to-step state: exactly one of f and i
// points to its n values.
struct STRUCT_RAW {
  std::string name;
  float* f = nullptr;
  int* i = nullptr;
  std::size_t n = 0;
};
// What a continued run needs to take the steps the uninterrupted run takes
// (open flags, discharges and their derivatives); empty without structures.
std::vector<STRUCT_RAW> STRUCT_CARRIED();

// Forchheimer coefficients (a, b) of one mound by formula: 1 Sidiropoulou,
// 2 Kadlec and Knight, 3 Ward, 4 porous-medium form.
void STRUCT_FORCHHEIMER(int formula, float d, float n, float nu, float g, float& a, float& b);

// ---- run-time hooks of the flow step -------------------------------------------
void STRUCT_WETDRY();
void STRUCT_COPY_VALUES(const Array1<int>& src, Array1<int>& dst);
void STRUCT_FLUX();
void STRUCT_BOUND_UV();
void STRUCT_BOUND_PP();
void STRUCT_EDDYVIS();
void STRUCT_STEP_OUTPUT();
// Keeps the culverts' discharges as the flow step starts (once a step), and
// takes them back when the step is taken again from its start.
void STRUCT_STEP_KEEP();
void STRUCT_STEP_RESTORE();
// The step's storage change held by the rock of the mounds (m^3): the solid
// share of each wet mound cell's change of level times its area.
double STRUCT_SOLID_STORAGE();
// The structure that holds active cell `cell` ("tide gate 1", "culvert 2
// (bay end)"), empty when none does.
std::string STRUCT_CELL_OWNER(int cell);

// ---- transport hooks (the other areas' arrays as arguments) ----------------------
// Raises the hard bottom (NCELLS_D, minus infinity: none) at tide-gate cells
// to the gate's sill.
void STRUCT_HARDBOTTOM(Array1<float>& hardbot);
// Sediment of size class ks through gates, weirs and culverts: Ctk and rsk
// the concentrations and ratios by (cell, class) (extents NCELLS_D, nsed);
// su, sp, acoef the class's assembled concentration equation.
void STRUCT_SED_TERMS(const Array2<float>& Ctk, const Array2<float>& rsk, int ks, Array1<float>& su,
                      Array1<float>& sp, Array2<float>& acoef);
// No bed change at gate and weir cells, the change spread over the pores in
// mound cells: dzb by cell, and dzbk by (cell, class) when there are
// several classes (null with one).
// `held`, when given, is called for every gate and weir cell after its bed
// change was zeroed (the bed composition follows the held bed).
void STRUCT_SED_ZERO(Array1<float>& dzb, Array2<float>* dzbk, void (*held)(int cell) = nullptr);
// Salt through gates, weirs and culverts into the salinity system: its
// source susal, and susalinc, the source of the equation of the step's
// change of salinity (each term a (S - sal(i)) at the first guess sal).
// A METH 1 gate or weir cell that passes water becomes a node without
// storage between its upstream and downstream neighbours (acoef only).
void STRUCT_BOUND_SAL(const Array1<float>& sal, Array1<float>& susal, Array1<float>& susalinc, Array1<float>& sp,
                      Array2<float>& acoef);
// The culverts' links of the salinity step (formed by STRUCT_BOUND_SAL) on
// the source su of an equation of the change of salinity: the downstream
// end receives the upstream end's change salinc so far with its water.
void STRUCT_SAL_LINKS(const Array1<float>& salinc, Array1<float>& su);

// ---- vegetation --------------------------------------------------------------------
void VEG_DEFAULTS();
void VEG_CARDS(std::string_view card, bool& found);
void VEG_SUMMARY();
void VEG_READ();
// Adds the drag of every active cell to sp (ap = sum acoef - sp).
void VEG_DRAG(Array1<float>& sp);
// The drag in the momentum equations of a step (nothing when switched off).
void VEG_DRAG_STEP();

}  // namespace vrx

// The linear solvers of the implicit equations and their front end SOLVE.
//
// Every implicit equation is assembled by its caller on the active cells
// i = 1..NCELLS as
//     ap0(i) phi(i) = sum_k acoef(k,i) phi(cell2cell(k,i)) + su(i),
//     ap0(i)        = sum_k acoef(k,i) - sp(i),
// with the boundary values written into phi of the ghost cells. SOLVE
// under-relaxes (su changes in place), stores the normalised RMS residual of
// the system on entry in SOLVER_RESIDUALS(ieq), runs the solver of
// SOLVER_TYPE and sets FLOW_STATUS (1 success, 0 failure).
//
// Equation codes ieq: 1 pressure correction, 2 U momentum, 3 V momentum,
// 4 sediment concentration of one size class, 5 salinity.
//
// The solver settings (type, iteration counts, relaxation factors, SOR
// constant) live here in SOLVER_DATA with the defaults of the hydrodynamic
// settings; the hydrodynamic cards and initialisation write them.
#pragma once
#include <array>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "base/arrays.h"

namespace vrx {

// Compressed sparse-row copy of the system matrix, the input of the
// incomplete LU factorisation: A(i,i) = ap(i), A(i,m) = -acoef(k,i) for an
// active neighbour m = cell2cell(k,i); rows in cell order, within a row the
// lower columns ascending, the diagonal, the upper columns ascending.
// Positions and columns count from 1.
struct CSR_MATRIX {
  Array1<float> csrval;    // entry values
  Array1<int> csrcol;      // entry columns
  Array1<int> csrstart;    // (NCELLS+1) first entry of each row
  Array1<int> csrnlow;     // lower entries of each row
  Array1<int> csrnupp;     // upper entries of each row
  Array2<int> csrlowface;  // (NMAXFACES, NCELLS): face of the n-th lower entry
  Array2<int> csrupface;   // (NMAXFACES, NCELLS): face of the n-th upper entry
  Array2<int> csrentry;    // (NMAXFACES+1, NCELLS): position of face k's entry at (k+1, i); k = 0 the diagonal
  int bw_lower = 0;        // largest i - m over the lower entries (i, m)
  int bw_upper = 0;        // largest m - i over the upper entries (i, m)
  bool built = false;      // built for the current grid
  long pattern = 0;        // stamp of the pattern, new at every build
};

// Work data of the incomplete LU factorisation (per-thread working rows,
// row slots, pipeline counters); defined in ilu.cpp.
struct IluWork;
// The schedule of the triangular solves of one set of factors (the rows of
// earlier blocks each row needs); defined in ilu.cpp.
struct IluSchedule;

// Incomplete LU factors in modified sparse-row form: iluval(1..n) the
// reciprocal pivots, iluidx(1..n+1) the first off-diagonal position of each
// row, then the off-diagonal values and columns row after row (the L part of
// row i at iluidx(i)..iluustart(i)-1, its U part at iluustart(i)..iluidx(i+1)-1).
// Columns are those of the column-permuted matrix; iperm maps them back.
struct ILU_FACTORS {
  Array1<float> iluval;
  Array1<int> iluidx;
  Array1<int> iluustart;
  Array1<int> iperm;      // (2n) column permutation of the last factorisation
  bool permuted = false;  // some column exchange happened in the last factorisation
  std::shared_ptr<IluSchedule> schedule;  // of the triangular solves with these factors
  // The matrix of a transport equation (momentum, sediment, salinity) of
  // more than this many rows is factorised as fixed blocks of consecutive
  // rows, each block independently of the others (the couplings between
  // blocks are left to the Krylov iterations): the blocks are factorised and
  // solved in parallel. Their bounds depend on the order of the matrix only,
  // so the factors are the same for any thread count. 0: one block, whatever
  // the order.
  int block_rows = 65536;
  // The factorisation and the triangular solves of a single block run as
  // pipelines over groups of at least this many rows (and at least the
  // matrix bandwidth).
  int min_block = 256;
  // 1: always pipelined (where there are enough blocks), -1: never, 0: the
  // faster of the two as measured during the run.
  int pipeline = 0;
  // Work data of the factorisation and of the triangular solve.
  Array1<float> w;
  Array1<int> jw;
  Array1<float> xtmp;
  std::shared_ptr<IluWork> work;
};

// Incomplete factors kept between the solves of one equation. The outer
// iterations of a step, and one step after the other, change the matrices
// little: a solve of the equation uses the kept factors again while no row
// of its matrix has changed by more than SOLVER_DATA::ilu_reuse (relative,
// in the sum of its magnitudes) since they were computed, and while its
// solver needs at most one iteration more than the first solve with them
// did; else it factorises anew. The V-momentum equation may use the U
// equation's (SOLVER_DATA::ilu_borrow_retired). The factors of the equation
// last solved stay in ILU_FACTORS, those of the others here. A hot-start
// file stores the matrices of the valid ones with their iteration counts:
// a run continued from it factorises them again (SOLVER_KEPT_RESTORE) and
// goes on with the very factors of the run that wrote it.
struct ILU_KEPT {
  Array1<float> iluval;  // the factors, while they are not in ILU_FACTORS
  Array1<int> iluidx;
  Array1<int> iluustart;
  Array1<int> iperm;
  bool permuted = false;
  std::shared_ptr<IluSchedule> schedule;
  Array1<float> acoef;   // the matrix they factorise: face coefficients of the active cells
  Array1<float> ap;      // and its diagonal
  bool valid = false;    // the factors belong to acoef and ap
  long pattern = -1;     // the sparse-row pattern they were made in
  int fill = 0;          // the factorisation settings
  float droptol = 0.0f, permtol = 0.0f;
  int iterations = 0;  // solver iterations of the first solve with them
};

// Consecutive active cells lo .. hi-1 of a grid of five-point cells. direct:
// the neighbour in slot k of every cell i of the run is cell i + off[k]
// (0-based), as on a Cartesian grid away from its boundaries, and a pass
// reads it at that offset; otherwise (a cell beside a ghost cell or in a
// short row) it reads the neighbour's id from cell2cell.
struct FivePointRun {
  int lo = 0, hi = 0;
  bool direct = false;
  int off[4] = {0, 0, 0, 0};
};

struct SOLVER_DATA {
  // Settings.
  int SOLVER_TYPE = 4;                        // index into SOLVER_NAMES
  std::array<int, 6> SOLVER_ITERATIONS{};     // (1..5) by equation code; 0 = not given
  std::array<int, 6> SOLVER_ITERATIONS_BASE{};
  // Under-relaxation by equation code (1..10). Salinity (5) is solved
  // unrelaxed: its system is linear and the same in every outer iteration,
  // and relaxed it would end each step short of its solution by a quarter
  // of the last iteration's change, always in the direction of the step's
  // change, so that a channel's salt drifted by 1e-5 in a few hours.
  std::array<float, 11> RELAX_FACTORS{0.0f, 1.0f, 0.8f, 0.8f, 0.8f, 1.0f,
                                      0.6f, 0.6f, 1.0f, 0.6f, 0.6f};
  float SOR_CONSTANT = 1.8f;
  int ILU_FILL = 8;
  float ILU_DROPTOL = 0.001f;
  float ILU_PERMTOL = 0.5f;
  // Largest relative change of a matrix row under which the Krylov solvers
  // use the kept factors of the equation again; negative: they factorise at
  // every solve.
  float ilu_reuse = 0.1f;
  std::array<std::string, 9> SOLVER_NAMES{"ADI",  "GAUSS-SEIDEL", "GAUSS-SEIDEL-SOR",
                                          "BICGSTAB", "GMRES", "HYBRID",
                                          "SIP",  "ICCG",         "ICCGSTAB"};

  // Results.
  std::array<float, 6> SOLVER_RESIDUALS{};  // (1..5) RMS normalised residual on entry
  // Rounding floor of the residual by equation (1..5), in units in the last
  // place of a cell's largest terms: a solve stops there. The sediment
  // concentration carries mass between the water and the bed, whose account
  // closes only as far as its equations are solved: it goes to the last unit.
  std::array<double, 6> RESIDUAL_FLOOR_ULPS{8.0, 8.0, 8.0, 8.0, 0.25, 8.0};
  int FLOW_STATUS = 1;                      // success flag of the last solve
  int iterations_done = 0;                  // iterations (cycles, sweeps) of the last solver run
  int equation = 0;                         // equation code of the solve under way, 0 outside SOLVE
  // The sum of squares of the residual of the system on entry to the solve
  // under way and its rounding floor (read by the Krylov solvers while
  // equation is not 0, so that they need not form them again).
  double entry_res_sq = 0.0, entry_floor_sq = 0.0;
  // The plain residual su - A phi on entry stands in work vector
  // kEntryResidualWork while the solver of SOLVE has not touched it.
  bool entry_residual_kept = false;
  long factorisations = 0;                  // incomplete factorisations made by the Krylov solvers
  std::array<long, 6> iterations_total{};   // (1..5) solver iterations of all solves, by equation

  // Matrix, factors and work vectors, allocated by SOLVER_INIT.
  CSR_MATRIX csr;
  ILU_FACTORS ilu;
  std::array<ILU_KEPT, 6> ilu_kept;  // (1..5) by equation code
  int ilu_owner = 0;                 // equation whose kept factors are in ilu (0 none)
  // The V-momentum equation shares its neighbour coefficients with the U
  // equation: while its matrix is as close to the one of U's kept factors as
  // to kept factors of its own, it solves with U's. A slow or failed solve
  // with them ends this for the time step.
  bool ilu_borrow_retired = false;
  Array1<float> ap;                   // (NCELLS) relaxed diagonal of the current solve
  std::array<Array1<float>, 8> work;  // (NCELLS_D) work vectors of the solvers
  int work_ncells = -1, work_ncells_d = -1, work_nmaxfaces = -1;
  bool five_point_ok = false;  // the grid has the Cartesian five-point stencil
  bool four_faces = false;     // every active cell has four faces and NMAXFACES is 4
  bool three_faces = false;    // every active cell has three faces and NMAXFACES is 3
  // The runs that cover the active cells of a grid of five-point cells in
  // order (empty on any other grid), set with the grid's other properties (a
  // new grid of the same sizes comes through SOLVER_INIT). Without runs the
  // passes read every neighbour through cell2cell, as on other grids.
  std::vector<FivePointRun> five_point_runs;

  // Report of the first NaN cell in debug mode (the flow model may hook its
  // full dump of the cell here).
  void (*solver_dump)(int i, int ieq) = nullptr;
};
inline SOLVER_DATA solver;

// Defaults; called once with the other defaults routines, before the cards.
void SOLVER_DEFAULTS();
// After the grid is read: work arrays, and the sparse-row pattern for the
// Krylov types. A five-point type (SIP, ICCG, ICCGSTAB) on a grid without
// the Cartesian five-point stencil is replaced by GMRES with a warning.
void SOLVER_INIT();
// Fills the iteration counts that no card gave with the defaults of the
// solver type, then copies all counts into SOLVER_ITERATIONS_BASE.
void SOLVER_FILL_ITERATIONS();
// Default iteration count of equation ieq under solver type `type`.
int SOLVER_DEFAULT_ITERATIONS(int type, int ieq);

// The kept incomplete factors (ILU_KEPT) are not used again: every
// equation factorises at its next Krylov solve. The flow model calls it
// before it redoes a step with a shorter time step.
void SOLVER_FORGET_FACTORS();
// At the start of every time step: the V-momentum equation may try the U
// equation's factors again.
void SOLVER_NEW_STEP();
// After the kept matrices and iteration counts (ILU_KEPT::acoef, ap,
// iterations, valid) were read back from a hot-start file: factorises each
// valid one with the run's settings, so that the kept factors are those the
// run that wrote the file had at that time.
void SOLVER_KEPT_RESTORE();

// Exchanges the kept factors of equation ieq (with the matrix they belong
// to) with those in `other`. An equation solved in turn for several unknowns
// of different matrices (the concentration of each sediment size class)
// keeps one set per unknown this way, each used again while its own matrix
// stays close. A set held outside is not reached by SOLVER_FORGET_FACTORS:
// its holder forgets it (valid = false) when the step starts.
void SOLVER_SWAP_KEPT(int ieq, ILU_KEPT& other);

// The front end. acoef (NMAXFACES, NCELLS_D), su, sp, res, phi and iwet
// (NCELLS_D; iwet 1 wet, 0 dry). su(1..NCELLS) is relaxed in place,
// res(1..NCELLS) receives the normalised residual, phi(1..NCELLS) the
// solution; the ghost entries of phi are read only.
void SOLVE(const Array2<float>& acoef, Array1<float>& su, const Array1<float>& sp,
           Array1<float>& res, Array1<float>& phi, int ieq, const Array1<int>& iwet);

// A per-equation solver record of a solver block (type, relaxation,
// over-relaxation factor, iterations). No run uses such blocks: the
// run-wide settings above are what the solvers read.
struct SOLVER_RECORD {
  int type = 4;
  float relax = 1.0f;
  float sor = 1.8f;
  int iterations = 0;
  int iterations_base = 0;
};
// Reads up to 10 lines of a solver block from `in` into `rec`.
void SOLVER_BLOCK_READ(std::istream& in, SOLVER_RECORD& rec);

}  // namespace vrx

// The individual solvers behind SOLVE, the sparse-row pattern and the
// incomplete LU preconditioner.
//
// Every solver solves ap(i) phi(i) - sum_k acoef(k,i) phi(cell2cell(k,i)) = su(i)
// for i = 1..NCELLS, starting from the phi it is given; ghost entries of phi
// hold boundary values and are never written. n is the iteration count (its
// unit depends on the solver). The solvers read the grid (grid_sizes, ncface,
// cell2cell) and the work vectors of SOLVER_DATA (SOLVER_INIT allocates them).
// A solver returns false when it detects a failure: a divergence of SIP5 or
// ICCG5, or a breakdown (a zero or non-finite divisor) of the Krylov solvers,
// which then return the last finite iterate.
#pragma once
#include "base/arrays.h"

namespace vrx {

// Point relaxation, any number of faces per cell.
bool GAUSS_SEIDEL(int n, const Array2<float>& acoef, const Array1<float>& ap,
                  const Array1<float>& su, Array1<float>& phi);
bool GAUSS_SEIDEL_SOR(int n, float omega, const Array2<float>& acoef, const Array1<float>& ap,
                      const Array1<float>& su, Array1<float>& phi);
bool SOLV_SGS(int n, const Array2<float>& acoef, const Array1<float>& ap,
              const Array1<float>& su, Array1<float>& phi);
bool SOLV_SSOR(int n, float omega, const Array2<float>& acoef, const Array1<float>& ap,
               const Array1<float>& su, Array1<float>& phi);
// Variants the front end does not use.
bool SOLV_GS(int n, const Array2<float>& acoef, const Array1<float>& ap,
             const Array1<float>& su, Array1<float>& phi);
bool SOLV_SOR(int n, float omega, const Array2<float>& acoef, const Array1<float>& ap,
              const Array1<float>& su, Array1<float>& phi);
bool SOLV_SSORAC(int n, const Array2<float>& acoef, const Array1<float>& ap,
                 const Array1<float>& su, Array1<float>& phi);

// Cartesian five-point stencil (slots 1 north, 2 east, 3 south, 4 west).
bool SIP5(int n, const Array2<float>& acoef, const Array1<float>& ap, const Array1<float>& su,
          Array1<float>& phi);
bool ICCG5(int n, const Array2<float>& acoef, const Array1<float>& ap, const Array1<float>& su,
           Array1<float>& phi);
bool ICCGSTAB5(int n, const Array2<float>& acoef, const Array1<float>& ap,
               const Array1<float>& su, Array1<float>& phi);
// True when every active cell has exactly four faces, with the neighbours of
// slots 1 and 2 numbered above it and those of slots 3 and 4 below it (or
// ghost cells): the stencil the five-point solvers are built for.
bool SOLVER_FIVE_POINT_GRID();

// ILU-preconditioned Krylov solvers on the sparse-row matrix.
bool PBICGSTAB(int iters, const Array2<float>& acoef, const Array1<float>& ap,
               const Array1<float>& su, Array1<float>& phi);
bool PGMRES(int iters, const Array2<float>& acoef, const Array1<float>& ap,
            const Array1<float>& su, Array1<float>& phi);

// Sparse-row pattern and values (SOLVER_DATA::csr).
void CSR_PATTERN_SETUP();
void COEF2CSR(const Array2<float>& acoef, const Array1<float>& ap);
void COEF2CSR_BICG(const Array2<float>& acoef, const Array1<float>& ap);
void CSR_PATTERN_SETUP2();                    // rebuilds csrentry alone
void CSR_PATTERN_SETUP3(Array1<int>& diagpos);  // position of each row's diagonal, -1 if none
// Builds the pattern when it is missing or was built for another grid.
void CSR_PREPARE();

// Incomplete LU with threshold dropping and column pivoting
// (SOLVER_DATA::ilu), and its application x = (LU)^-1 y in the original
// column numbering (x may be y).
void ILUTP(int n, int& ierr);
void ILU_TRISOLVE(int n, const float* y, float* x);
// The same after y = s y in place (exact zeros for s = 0), in one pass; x is
// not y.
void ILU_TRISOLVE_SCALED(int n, float s, float* y, float* x);
// Partial sort of a(1..n) by magnitude: abs(a(k)) >= abs(a(ncut)) >= abs(a(j))
// for k < ncut < j, ind permuted alike; nothing unless 1 <= ncut <= n.
void ILU_PARTIAL_SORT(float* a, int* ind, int n, int ncut);
// Factorisation without fill, dropping or pivoting.
void ILU0(int n);
// The preconditioner of a Krylov solve of the matrix of acoef and ap: the
// kept factors of equation solver.equation when they still fit the matrix
// (ILU_KEPT), else a new factorisation of its sparse-row copy (made here).
// Returns true when it factorised. Outside SOLVE (equation 0) it always
// factorises.
bool ILU_PREPARE(int n, const Array2<float>& acoef, const Array1<float>& ap);
// Tells the kept factors how the solve went: its iterations, whether it
// reached its tolerance, and whether it succeeded. A solve with reused
// factors that needed more iterations than the first solve with them (one
// more when it converged), or that failed, retires them.
void ILU_SOLVED(bool fresh, int iterations, bool converged, bool ok);

}  // namespace vrx

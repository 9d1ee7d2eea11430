// Equation blocks at work: a block's statement computes its coefficients and asks for a solve; the
// solver gathers every block that shares an unknown with it, across connectors too, forms one linear
// system, drops duplicate equations, solves it by Gaussian elimination with partial pivoting (pinning
// single unknowns to 0 when it has too few equations), stores the solution and notifies the variables.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "board/Valdata.h"

namespace quillory {

// `TEquationData::Solve`: called by operation 42 with the coefficients the block's statement computed,
// in coefficient order (none: use what the block holds). While the block is being gathered into a
// running solve, only stores the values. Connected variables of different lengths share their common
// elements; each takes the solved values it shares. A system without a solution changes no variable
// (its equations are listed and run-time error 3 reported when the board shows calculation errors); one
// whose solution is not finite raises the fault of that kind, storing nothing. Cost: cubic in the
// unknowns, of which every element of a gathered variable is one; a system needing more than 2^22
// matrix entries (about 2000 unknowns) is refused as unsolvable.
void Solve(TEquationData& block, const double* values, int32_t count);

// `TEquationData::Eliminate`: `matrix` holds `rows` rows of `columns` entries (the unknowns, then the
// right-hand side) and room for one more row, which receives the solution. -1 too few equations, 1 a
// contradiction, 0 solved.
int32_t Eliminate(std::vector<double>& matrix, int32_t columns, int32_t rows);

}  // namespace quillory

// The matrix file (the ncs.def keyword layout): an optional skew matrix, the
// NCS operators of the particle and the matrices that place the main map and
// each additional map onto the atomic model. From the NCS operators come the
// symmetry axes (2- to 6-folds) that the page marks.
//
// Slots of the matrix set, in the order the reader fills them: the skew
// matrix (slot 0, only when skew is in use), the NCS operators in file order,
// the main map matrix, the matrices of the additional maps. The last slot is
// scratch and the one before it stays free for the same purpose.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "control/run_params.h"
#include "geometry/matrix.h"

namespace talvex {

constexpr int MAX_AXES = 500;

// Reads lines until one contains key; true with that line (without its end of
// line) in line, false at end of file. Never rewinds: each search continues
// where the last one stopped. Of a very long line only the first 64 KiB are
// kept.
bool search_str(std::FILE* in, std::string& line, const std::string& key);

// Clears the set to matrix_max entries and fills it; sets skew_n, ncs_n and
// the matrix_index of the main map and of each additional map. Ends the run
// on a file it cannot read.
void read_matrices(std::FILE* in, MatrixSet& set, RunParams& params);

// Fills axes with the symmetry axes of the NCS operators, both directions of
// each, sorted by decreasing fold, then increasing theta, then phi; returns
// their number.
int matrices2axes(const MatrixSet& set, std::vector<AxisRecord>& axes, const RunParams& params);

// Fold 2..6 of a rotation angle (degrees), or 0 when it is none.
int isfold(double kappa);

// Adds the candidate unless an axis of the same fold and direction is already
// there; returns the new count. A new axis beyond MAX_AXES ends the run.
int is_axis_exist(std::vector<AxisRecord>& axes, const AxisRecord& candidate);

void swapindex(std::vector<int>& index, int j);

}  // namespace talvex

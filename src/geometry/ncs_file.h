// The matrix file (the ncs.def keyword layout): an optional skew matrix, the
// NCS operators of the particle and the matrices that place the main map and
// each additional map onto the atomic model. From the NCS operators come the
// symmetry axes (2- to 6-folds) that the page marks.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/run_options.h"
#include "geometry/matrix.h"

namespace talvex {

constexpr int MAX_AXES = 500;

// What the matrix file gives a run. The entries are the -M matrix_max slots
// in the order the reader fills them: the skew matrix (slot 0, only when
// skew is in use), the NCS operators in file order, the main map's matrix,
// the matrices of the additional maps. The last two slots are never filled:
// -M has always counted them as working room, and the room a file may use
// stays what users have sized -M for. Without a matrix file there are none.
struct Matrices {
    MatrixSet entries;
    int skew_n = 0;    // 1 when the skew matrix is in use
    int ncs_n = 0;     // NCS operators
    int map_matrix = -1;              // slot of the main map's matrix, -1 for none
    std::vector<int> add_map_matrix;  // slot of each additional map's matrix, -1 for none
    // Where the operators came from when the file was not an ncs.def (a PDB
    // file's BIOMT records, an mmCIF assembly); empty for an ncs.def.
    std::string source;

    // NCS operator q, 0-based.
    const MatrixEntry& ncs_operator(int q) const { return entries.at(static_cast<size_t>(skew_n + q)); }
    // Slot of NCS operator q.
    int operator_slot(int q) const { return skew_n + q; }
    const MatrixEntry* skew() const { return skew_n == 1 ? &entries.at(0) : nullptr; }
    // The entry in a slot, or nullptr for slot -1.
    const MatrixEntry* slot(int s) const { return s < 0 ? nullptr : &entries.at(static_cast<size_t>(s)); }
    // The matrix of additional map x, or nullptr.
    const MatrixEntry* add_map_entry(int x) const {
        return x >= 0 && static_cast<size_t>(x) < add_map_matrix.size() ? slot(add_map_matrix[static_cast<size_t>(x)])
                                                                        : nullptr;
    }
};

// Reads lines until one contains key; true with that line (without its end of
// line) in line, false at end of file. Never rewinds: each search continues
// where the last one stopped. Of a very long line only the first 64 KiB are
// kept.
bool search_str(std::FILE* in, std::string& line, const std::string& key);

// Reads the matrix file into matrix_max slots. Ends the run on a file it
// cannot read.
Matrices read_matrices(std::FILE* in, const RunOptions& options);

// The symmetry axes of the NCS operators, both directions of each, sorted by
// decreasing fold, then increasing theta, then phi.
std::vector<AxisRecord> symmetry_axes(const Matrices& matrices);

// Fold 2..6 of a rotation angle (degrees), or 0 when it is none.
int rotation_fold(double kappa);

// Adds the candidate unless an axis of the same fold and direction is already
// there; returns the new count. A new axis beyond MAX_AXES ends the run.
int add_axis(std::vector<AxisRecord>& axes, const AxisRecord& candidate);

// Swaps index[j] and index[j + 1], a step of the sort of the axes.
void swap_with_next(std::vector<int>& index, int j);

}  // namespace talvex

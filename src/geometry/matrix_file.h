// The matrix file of -m in any of the layouts users have it in: a CNS
// ncs.def, or the coordinate file of the entry itself, whose first assembly
// lists the copies of the particle (the REMARK 350 BIOMT records of a PDB
// file, the _pdbx_struct_oper_list and _pdbx_struct_assembly_gen of an
// mmCIF file). Any of them may be gzip-compressed. The layout is told from
// the content, never from the name.
#pragma once

#include <cstdio>
#include <string>

#include "core/run_options.h"
#include "geometry/ncs_file.h"

namespace talvex {

enum class MatrixLayout { NCS_DEF, PDB, MMCIF };

// The layout of a matrix file from its first bytes (inflated if it was
// compressed). The keyword mark "{===>}" anywhere makes it an ncs.def;
// otherwise the first line that can only belong to one layout decides: a
// first word "data_..." (after blanks and # comments) is mmCIF, a PDB record
// name in columns 1-6 is PDB. A file where nothing decides is taken as
// ncs.def, whose reader says what is missing.
MatrixLayout matrix_layout(const std::string& head);

// The NCS operators of a PDB or mmCIF text: those of the first assembly
// (the first BIOMOLECULE of REMARK 350; the first assembly of
// _pdbx_struct_assembly_gen, operator products expanded), or, in an mmCIF
// file without assemblies, every operator of _pdbx_struct_oper_list. Each
// distinct operator once, in the order of first appearance, as the ncs.def
// reader files them: no skew matrix, FORWARD, polar angles set, no map
// matrices. Ends the run naming the file: code 4 when it holds no operator,
// 118 when it cannot be read as its layout (an mmCIF syntax error, an
// operator that is named but not listed, a number that is none), 111 when
// more operators than -M leaves room for.
Matrices read_assembly_operators(const std::string& text, MatrixLayout layout, const char* name,
                                 const RunOptions& options);

// The matrix file from its opened stream, whatever its layout. The ncs.def
// layout is read from the stream itself. Ends the run with code 118 for a
// gzip stream that cannot be inflated.
Matrices read_matrix_file(std::FILE* in, const char* name, const RunOptions& options);

}  // namespace talvex

#include "geometry/matrix_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/input_text.h"

namespace talvex {

namespace {

// Record names of the PDB format, columns 1-6 blank-padded. Any of them
// starting a line makes the file a PDB file.
const char* const PDB_RECORDS[] = {"HEADER", "OBSLTE", "TITLE ", "SPLIT ", "CAVEAT", "COMPND", "SOURCE",
                                   "KEYWDS", "EXPDTA", "NUMMDL", "MDLTYP", "AUTHOR", "REVDAT", "SPRSDE",
                                   "JRNL  ", "REMARK", "DBREF ", "DBREF1", "DBREF2", "SEQADV", "SEQRES",
                                   "MODRES", "HET   ", "HETNAM", "HETSYN", "FORMUL", "HELIX ", "SHEET ",
                                   "SSBOND", "LINK  ", "CISPEP", "SITE  ", "CRYST1", "ORIGX1", "SCALE1",
                                   "MTRIX1", "MODEL ", "ATOM  ", "ANISOU", "HETATM"};

bool is_pdb_record(const std::string& line) {
    std::string name = line.substr(0, 6);
    name.resize(6, ' ');
    for (const char* record : PDB_RECORDS)
        if (name == record) return true;
    return false;
}

bool starts_cif_block(const std::string& line, size_t first) {
    static const char DATA[] = "data_";
    if (line.size() - first < sizeof DATA - 1) return false;
    for (size_t k = 0; k < sizeof DATA - 1; ++k)
        if (std::tolower(static_cast<unsigned char>(line[first + k])) != DATA[k]) return false;
    return true;
}

[[noreturn]] void cannot_inflate(const char* name, const std::string& why) {
    print_refusal("The matrix file %s is gzip-compressed but cannot be read: %s\nAborting!!!\n", name, why.c_str());
    error_exit(118);
}

}  // namespace

MatrixLayout matrix_layout(const std::string& head) {
    // An ncs.def may open with lines of any kind (CNS writes REMARK lines);
    // its keyword marks belong to no other layout.
    if (head.find("{===>}") != std::string::npos) return MatrixLayout::NCS_DEF;
    size_t start = 0;
    while (start < head.size()) {
        size_t end = head.find('\n', start);
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(start, end - start);
        start = end + 1;
        size_t first = 0;
        while (first < line.size() && std::isspace(static_cast<unsigned char>(line[first]))) ++first;
        if (first == line.size() || line[first] == '#') continue;
        if (starts_cif_block(line, first)) return MatrixLayout::MMCIF;
        if (is_pdb_record(line)) return MatrixLayout::PDB;
    }
    return MatrixLayout::NCS_DEF;
}

Matrices read_matrix_file(std::FILE* in, const char* name, const RunOptions& options) {
    std::string head = read_head(in, INPUT_HEAD_BYTES);
    const bool packed = has_gzip_magic(head);
    if (!packed && matrix_layout(head) == MatrixLayout::NCS_DEF && std::fseek(in, 0, SEEK_SET) == 0)
        return read_matrices(in, options);

    std::string text, why;
    if (!whole_text(in, std::move(head), text, why)) cannot_inflate(name, why);
    const MatrixLayout layout = matrix_layout(text.substr(0, INPUT_HEAD_BYTES));
    if (layout != MatrixLayout::NCS_DEF) return read_assembly_operators(text, layout, name, options);
    // A compressed ncs.def, or one that comes through a pipe: its reader
    // takes a stream and reads parts of it twice.
    std::FILE* stream = open_text_stream(text);
    Matrices m;
    try {
        m = read_matrices(stream, options);
    } catch (...) {
        std::fclose(stream);
        throw;
    }
    std::fclose(stream);
    return m;
}

}  // namespace talvex

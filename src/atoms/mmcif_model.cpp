// The atoms of an mmCIF model through gemmi's CIF parser. gemmi's headers
// are heavy; they stay in this file.
#include <gemmi/cif.hpp>
#include <gemmi/numb.hpp>
#include <gemmi/resinfo.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "atoms/model_file.h"
#include "atoms/pdb.h"
#include "core/fatal.h"
#include "core/verbosity.h"
#include "core/warning.h"

namespace talvex {

namespace {

namespace cif = gemmi::cif;

// Columns of _atom_site, in the order find() is given them.
enum Column {
    X, Y, Z, GROUP, ID, AUTH_ATOM, LABEL_ATOM, AUTH_COMP, LABEL_COMP, AUTH_ASYM, LABEL_ASYM, AUTH_SEQ, LABEL_SEQ,
    OCCUPANCY, B_ISO, TYPE_SYMBOL, LABEL_ENTITY
};

const std::vector<std::string> ATOM_SITE_TAGS = {
    "Cartn_x",          "Cartn_y",          "Cartn_z",       "?group_PDB",     "?id",
    "?auth_atom_id",    "?label_atom_id",   "?auth_comp_id", "?label_comp_id", "?auth_asym_id",
    "?label_asym_id",   "?auth_seq_id",     "?label_seq_id", "?occupancy",     "?B_iso_or_equiv",
    "?type_symbol",     "?label_entity_id"};

// The value of the first of two columns the row has a value in ("" for
// none), quotes taken off.
std::string text_of(const cif::Table::Row& row, Column first, Column second) {
    if (row.has2(first)) return cif::as_string(row[first]);
    if (row.has2(second)) return cif::as_string(row[second]);
    return "";
}

double number_of(const cif::Table::Row& row, Column c) {
    return row.has2(c) ? cif::as_number(cif::as_string(row[c])) : 0.0;
}

// A whole number as %d would take it from a PDB column: 0 for none.
int int_of(const cif::Table::Row& row, Column first, Column second) {
    for (Column c : {first, second}) {
        if (!row.has2(c)) continue;
        const double v = cif::as_number(cif::as_string(row[c]));
        if (std::isfinite(v) && v > -1e9 && v < 1e9) return static_cast<int>(v);
    }
    return 0;
}

// Columns 13-16 of a PDB ATOM record: the name of an atom of a one-letter
// element starts in column 14 when it has room (" CA ", " OG1", "HD21"), a
// two-letter element's in column 13 ("FE  ").
void pdb_atom_name(const std::string& name, const std::string& element, char out[5]) {
    std::string padded;
    const bool one_letter = element.size() == 1 || (element.empty() && !name.empty() &&
                                                     std::isalpha(static_cast<unsigned char>(name[0])));
    const char letter = element.empty() ? name.empty() ? ' ' : name[0] : element[0];
    if (one_letter && name.size() < 4 && !name.empty() &&
        std::toupper(static_cast<unsigned char>(name[0])) == std::toupper(static_cast<unsigned char>(letter)))
        padded = " ";
    padded += name;
    padded.resize(4, ' ');
    std::memcpy(out, padded.data(), 4);
    out[4] = '\0';
}

// Which rows are atoms of the polymer when a row does not say ATOM or
// HETATM (gemmi's writer leaves _atom_site.group_PDB out unless asked): the
// roadmap shows the chains, as a PDB file's ATOM records give them, and not
// the waters and ligands of its HETATM records. The entity of the row
// (label_entity_id, else that of its label_asym_id in _struct_asym) is of
// type polymer or not (_entity.type); a row whose entity the file does not
// type goes by its residue's name: water and tabulated ligands are left out,
// amino acids, nucleotides and names not tabulated kept.
class PolymerRows {
public:
    explicit PolymerRows(cif::Block& block) {
        cif::Table entities = block.find("_entity.", {"id", "type"});
        for (size_t i = 0; i < entities.length(); ++i) {
            const cif::Table::Row row = entities[static_cast<int>(i)];
            if (row.has2(0) && row.has2(1)) polymer_[cif::as_string(row[0])] = is_polymer_type(cif::as_string(row[1]));
        }
        cif::Table asyms = block.find("_struct_asym.", {"id", "entity_id"});
        for (size_t i = 0; i < asyms.length(); ++i) {
            const cif::Table::Row row = asyms[static_cast<int>(i)];
            if (row.has2(0) && row.has2(1)) entity_of_asym_[cif::as_string(row[0])] = cif::as_string(row[1]);
        }
    }

    bool polymer(const cif::Table::Row& row) const {
        std::string entity;
        if (row.has2(LABEL_ENTITY)) {
            entity = cif::as_string(row[LABEL_ENTITY]);
        } else if (row.has2(LABEL_ASYM)) {
            const auto asym = entity_of_asym_.find(cif::as_string(row[LABEL_ASYM]));
            if (asym != entity_of_asym_.end()) entity = asym->second;
        }
        const auto typed = polymer_.find(entity);
        if (typed != polymer_.end()) return typed->second;
        const std::string residue = text_of(row, LABEL_COMP, AUTH_COMP);
        const gemmi::ResidueInfo info = gemmi::find_tabulated_residue(residue);
        return !info.found() || info.is_amino_acid() || info.is_nucleic_acid();
    }

private:
    static bool is_polymer_type(const std::string& type) {
        if (type.size() != 7) return false;
        for (size_t k = 0; k < 7; ++k)
            if (std::tolower(static_cast<unsigned char>(type[k])) != "polymer"[k]) return false;
        return true;
    }

    std::map<std::string, bool> polymer_;                // entity id -> of type polymer
    std::map<std::string, std::string> entity_of_asym_;  // label_asym_id -> entity id
};

}  // namespace

int read_mmcif(const std::string& text, const char* name, std::vector<PdbAtom>& atoms, AtomRanges& ranges,
               const RunOptions& options, MmcifCensus& census, const Vec3& origin) {
    atoms.clear();
    census = MmcifCensus{};
    cif::Document doc;
    try {
        doc = cif::read_memory(text.data(), text.size(), name);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        print_refusal("The model file %s is not a readable mmCIF file: %s\nAborting!!!\n", name, e.what());
        error_exit(18);
    }
    if (doc.blocks.empty()) return 0;
    cif::Block& block = doc.blocks.front();
    cif::Table table = block.find("_atom_site.", ATOM_SITE_TAGS);
    if (!table.ok()) return 0;
    const PolymerRows polymer_rows(block);
    census.atom_site = true;
    census.rows = static_cast<long long>(table.length());
    atoms.reserve(std::min<size_t>(table.length(), options.atom_max > 0 ? static_cast<size_t>(options.atom_max) : 0));

    int count = 0;
    bool long_chain = false, long_residue = false;
    for (size_t i = 0; i < table.length(); ++i) {
        const cif::Table::Row row = table[static_cast<int>(i)];
        if (row.has2(GROUP)) {
            if (cif::as_string(row[GROUP]) != "ATOM") continue;
        } else {
            census.by_entity = true;
            if (!polymer_rows.polymer(row)) continue;
        }
        census.atom_rows += 1;
        PdbAtom atom{};
        atom.atom_no = int_of(row, ID, ID);
        pdb_atom_name(text_of(row, AUTH_ATOM, LABEL_ATOM), text_of(row, TYPE_SYMBOL, TYPE_SYMBOL), atom.atom_name);
        std::string residue = text_of(row, AUTH_COMP, LABEL_COMP);
        if (residue.size() > 3) long_residue = true;
        residue = residue.substr(0, 3);
        std::snprintf(atom.res_name, sizeof atom.res_name, "%3s", residue.c_str());
        const std::string chain = text_of(row, AUTH_ASYM, LABEL_ASYM);
        if (chain.size() > 1) long_chain = true;
        atom.chain[0] = chain.empty() ? ' ' : chain[0];
        atom.chain[1] = '\0';
        atom.res_no = int_of(row, AUTH_SEQ, LABEL_SEQ);
        atom.x = number_of(row, X);
        atom.y = number_of(row, Y);
        atom.z = number_of(row, Z);
        atom.occupancy = number_of(row, OCCUPANCY);
        atom.b_factor = number_of(row, B_ISO);
        if (!std::isfinite(atom.occupancy)) atom.occupancy = 0.0;
        if (!std::isfinite(atom.b_factor)) atom.b_factor = 0.0;
        if (recording())
            std::printf("ATOM #: %d\nATOM NAME: %s\nRESIDUE #: %d\nRESIDUE NAME: %s\nX: %f\nY: %f\nZ: %f\n",
                        atom.atom_no, atom.atom_name, atom.res_no, atom.res_name, atom.x, atom.y, atom.z);
        if (!row.has2(X) || !row.has2(Y) || !row.has2(Z) || !std::isfinite(atom.x) || !std::isfinite(atom.y) ||
            !std::isfinite(atom.z)) {
            if (reporting())
                std::printf("Warning! _atom_site row %lld has coordinates that are not finite numbers, skipped\n",
                            static_cast<long long>(i) + 1);
            continue;
        }
        if (keep_atom(atom, count, atoms, ranges, options, origin)) ++count;
    }
    if (long_chain)
        warn(std::string("Warning! ") + name +
             ": chain names longer than one character are cut to their first character, as the PDB chain "
             "column holds one\n");
    if (long_residue)
        warn(std::string("Warning! ") + name +
             ": residue names longer than three characters are cut to their first three, as the PDB residue "
             "columns hold three\n");
    return count;
}

}  // namespace talvex

#include "atoms/color_residues.h"

#include <cstring>

#include "atoms/pdb.h"
#include "core/fatal.h"
#include "core/verbosity.h"

namespace talvex {

int read_color_resid(std::FILE* in, std::vector<PdbAtom>& records, int max) {
    records.clear();
    reserve_records(records, in, max);
    PdbLines line(in);
    int count = 0;
    PdbAtom record;
    while (line.next()) {
        if (!line.is_atom()) continue;
        if (!parse_atom_line(line, count, record)) continue;
        ++count;
        if (tracing()) std::printf(" %d\n", count);
        if (count > max) {
            print_refusal("Exceed the maximum atom number of %d, Aborting!!!!\n", max);
            std::printf("You can use -a to increase the maximum atom number. \n");
            error_exit(TOO_MANY_ATOMS);
        }
        keep_record(records, record, max);
    }
    return count;
}

int match_color_resid(const std::vector<PdbAtom>& atoms, int index, const std::vector<PdbAtom>& records,
                      double& r, double& g, double& b) {
    if (tracing()) std::printf("atom id %d color_resid_n %d\n", index, static_cast<int>(records.size()));
    const PdbAtom& atom = atoms[static_cast<std::size_t>(index)];
    for (const PdbAtom& rec : records) {
        if (tracing()) std::printf("%s %s %d %d\n", atom.chain, rec.chain, atom.res_no, rec.res_no);
        // A residue is named by chain and number; residue and atom names in
        // the colour file are not compared.
        if (std::strcmp(rec.chain, atom.chain) == 0 && rec.res_no == atom.res_no) {
            r = rec.x;
            g = rec.y;
            b = rec.z;
            return 1;
        }
    }
    return 0;
}

int get_res_color(const char* res_name) {
    static const char* const positive[] = {"LYS", "ARG", "HIS", "HSD"};
    static const char* const polar[] = {"SER", "THR", "ASN", "GLN"};
    static const char* const hydrophobic[] = {"ALA", "VAL", "ILE", "LEU", "MET", "PHE",
                                              "TYR", "TRP", "GLY", "PRO", "CYS"};
    static const char* const negative[] = {"ASP", "GLU"};
    const auto any_of = [res_name](const auto& names) {
        for (const char* name : names)
            if (std::strncmp(res_name, name, 3) == 0) return true;
        return false;
    };
    if (any_of(positive)) return RES_BLUE;
    if (any_of(polar)) return RES_YELLOW;
    if (any_of(hydrophobic)) return RES_GREEN;
    if (any_of(negative)) return RES_RED;
    // Calcium ions (CA, CAL) are drawn with the positive charges.
    if (std::strncmp(res_name, "CA", 2) == 0) return RES_BLUE;
    if (tabling()) {
        std::printf("Unable to identify the amino acid %s\n", res_name);
        std::printf("It will be plot in white\n");
    }
    return RES_WHITE;
}

}  // namespace talvex

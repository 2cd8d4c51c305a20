// Writes a PDB file's model, header records and assemblies (REMARK 350) as
// an mmCIF file with gemmi, optionally keeping only the residues first..last
// of every chain and the hetero groups numbered from het_first on:
//
//   g++ -std=c++17 -O1 make_mmcif.cpp -o make_mmcif
//   ./make_mmcif 3r0r.pdb 3r0r.cif                # the whole entry
//   ./make_mmcif 3r0r.pdb part.cif 60 100 300     # residues 60-100 and SO4 300
//   ./make_mmcif --writer-default 3r0r.pdb out.cif  # every group gemmi writes
//                                                  # by default: no group_PDB
#define GEMMI_WRITE_IMPLEMENTATION
// Debian ships gemmi without its bundled stb_sprintf: the C library writes.
#define USE_STD_SNPRINTF
#include <gemmi/pdb.hpp>
#include <gemmi/polyheur.hpp>
#include <gemmi/to_cif.hpp>
#include <gemmi/to_mmcif.hpp>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const bool writer_default = argc > 1 && std::string(argv[1]) == "--writer-default";
    if (writer_default) {
        --argc;
        ++argv;
    }
    if (argc != 3 && argc != 6) {
        std::cerr << "usage: make_mmcif [--writer-default] in.pdb out.cif [first last het_first]\n";
        return 2;
    }
    gemmi::Structure st = gemmi::read_pdb_file(argv[1]);
    if (argc == 6) {
        const int first = std::atoi(argv[3]), last = std::atoi(argv[4]), het = std::atoi(argv[5]);
        for (gemmi::Model& model : st.models)
            for (gemmi::Chain& chain : model.chains)
                gemmi::vector_remove_if(chain.residues, [&](const gemmi::Residue& r) {
                    const int n = *r.seqid.num;
                    return !((n >= first && n <= last) || (r.het_flag == 'H' && n == het));
                });
    }
    gemmi::setup_entities(st);
    // The coordinates, the cell and the assemblies; none of the rest.
    gemmi::MmcifOutputGroups groups(false);
    groups.atoms = groups.block_name = groups.entry = groups.cell = groups.symmetry = true;
    groups.assembly = groups.atom_type = groups.group_pdb = true;
    if (writer_default) groups = gemmi::MmcifOutputGroups(true);
    std::ofstream out(argv[2]);
    gemmi::cif::write_cif_to_stream(out, gemmi::make_mmcif_document(st, groups), gemmi::cif::Style::PreferPairs);
    return out ? 0 : 1;
}

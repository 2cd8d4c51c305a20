#include "atoms/model_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "atoms/pdb.h"
#include "core/fatal.h"
#include "core/input_text.h"

namespace talvex {

namespace {

[[noreturn]] void cannot_inflate(const char* name, const std::string& why) {
    print_refusal("The model file %s is gzip-compressed but cannot be read: %s\nAborting!!!\n", name, why.c_str());
    error_exit(18);
}

bool is_binary(const std::string& text) {
    const size_t n = text.size() < 4096 ? text.size() : 4096;
    size_t odd = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0) return true;
        if (c < 32 && c != '\n' && c != '\r' && c != '\t' && c != '\f') ++odd;
    }
    return odd * 20 > n;
}

// The first line with something on it, cut short and shown safely.
std::string first_line(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        if (line.size() > 60) line = line.substr(0, 60) + "...";
        for (char& c : line)
            if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
        return line;
    }
    return "";
}

// What a file that gave no atom holds, in a few words.
std::string describe(const std::string& text, ModelLayout layout, const MmcifCensus& census) {
    const char* none_kept = "none kept: outside the shell and box of the run (-rmin, -rmax, -xmin ... -zmax) "
                            "or without coordinates";
    char buf[256];
    if (text.empty()) return "an empty file";
    if (is_binary(text)) {
        if (text.size() >= 212 && text.compare(208, 4, "MAP ") == 0)
            return "a binary file, an MRC/CCP4 density map: neither a PDB nor an mmCIF model";
        if (text.compare(0, 4, "II*\0", 4) == 0 || text.compare(0, 4, "MM\0*", 4) == 0)
            return "a binary file, a TIFF image: neither a PDB nor an mmCIF model";
        return "a binary file: neither a PDB nor an mmCIF model";
    }
    if (layout == ModelLayout::MMCIF) {
        if (!census.atom_site) return "an mmCIF file without an _atom_site table of coordinates";
        if (census.atom_rows == 0) {
            std::snprintf(buf, sizeof buf, "an mmCIF file whose _atom_site table has %lld row%s, none of %s",
                          census.rows, census.rows == 1 ? "" : "s",
                          census.by_entity ? "a polymer (waters and ligands are not read)"
                                           : "group ATOM (HETATM rows are not read)");
            return buf;
        }
        std::snprintf(buf, sizeof buf, "an mmCIF file with %lld ATOM row%s, %s", census.atom_rows,
                      census.atom_rows == 1 ? "" : "s", none_kept);
        return buf;
    }
    long long atom = 0, hetatm = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, 4, "ATOM") == 0) ++atom;
        if (text.compare(start, 6, "HETATM") == 0) ++hetatm;
        start = end + 1;
    }
    if (atom > 0) {
        std::snprintf(buf, sizeof buf, "a PDB file with %lld ATOM record%s, %s", atom, atom == 1 ? "" : "s",
                      none_kept);
        return buf;
    }
    if (hetatm > 0) {
        std::snprintf(buf, sizeof buf, "a PDB file with %lld HETATM record%s and no ATOM record (only ATOM "
                                       "records are read)", hetatm, hetatm == 1 ? "" : "s");
        return buf;
    }
    return "a text file with no ATOM record, neither a PDB nor an mmCIF model; its first line reads: " + first_line(text);
}

}  // namespace

ModelLayout model_layout(const std::string& head) {
    size_t start = 0;
    while (start < head.size()) {
        size_t end = head.find('\n', start);
        if (end == std::string::npos) end = head.size();
        size_t first = start;
        while (first < end && std::isspace(static_cast<unsigned char>(head[first]))) ++first;
        start = end + 1;
        if (first == end || head[first] == '#') continue;
        if (end - first >= 5) {
            bool data = true;
            for (size_t k = 0; k < 5; ++k)
                data = data && std::tolower(static_cast<unsigned char>(head[first + k])) == "data_"[k];
            if (data) return ModelLayout::MMCIF;
        }
        return ModelLayout::PDB;
    }
    return ModelLayout::PDB;
}

int read_model(std::FILE* in, const char* name, std::vector<PdbAtom>& atoms, AtomRanges& ranges,
               const RunOptions& options, std::string& found, const Vec3& origin) {
    found.clear();
    std::string head = read_head(in, INPUT_HEAD_BYTES);
    const bool packed = has_gzip_magic(head);
    MmcifCensus census;
    if (!packed && model_layout(head) == ModelLayout::PDB && std::fseek(in, 0, SEEK_SET) == 0) {
        const int n = read_pdb(in, atoms, ranges, options, origin);
        if (n == 0 && std::fseek(in, 0, SEEK_SET) == 0) {
            std::string text, why;
            if (whole_text(in, read_head(in, INPUT_HEAD_BYTES), text, why))
                found = describe(text, ModelLayout::PDB, census);
        }
        return n;
    }

    std::string text, why;
    if (!whole_text(in, std::move(head), text, why)) cannot_inflate(name, why);
    const ModelLayout layout = model_layout(text.substr(0, INPUT_HEAD_BYTES));
    int n = 0;
    if (layout == ModelLayout::MMCIF) {
        n = read_mmcif(text, name, atoms, ranges, options, census, origin);
    } else {
        std::FILE* stream = open_text_stream(text);
        try {
            n = read_pdb(stream, atoms, ranges, options, origin);
        } catch (...) {
            std::fclose(stream);
            throw;
        }
        std::fclose(stream);
    }
    if (n == 0) found = describe(text, layout, census);
    if (n == 0 && packed) found += " (once inflated from gzip)";
    return n;
}

}  // namespace talvex

// The operators of a coordinate file's first assembly, through gemmi: its
// mmCIF parser and its PDB reader's REMARK 350 records. gemmi's headers are
// heavy; they stay in this file.
#include <gemmi/cif.hpp>
#include <gemmi/numb.hpp>
#include <gemmi/pdb.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/verbosity.h"
#include "geometry/matrix.h"
#include "geometry/matrix_file.h"

namespace talvex {

namespace {

namespace cif = gemmi::cif;

// An operator of the assembly, as the file gives it.
using Operator = RigidTransform;

// Operators in the order they come, each distinct one once, never more than
// room of them: one more ends the run.
class OperatorList {
public:
    OperatorList(const char* name, long long room) : name_(name), room_(room) {}

    void add(const Operator& op) {
        std::array<double, 12> key;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) key[static_cast<size_t>(3 * r + c)] = op.rot[r][c];
            key[static_cast<size_t>(9 + r)] = op.vec[r];
        }
        if (!seen_.insert(key).second) return;
        if (static_cast<long long>(ops_.size()) >= room_) too_many();
        ops_.push_back(op);
    }

    // A number of operators, before they are worked out, that cannot fit.
    void check_count(long long n) const {
        if (n > room_) too_many();
    }

    const std::vector<Operator>& operators() const { return ops_; }

private:
    [[noreturn]] void too_many() const {
        print_refusal("The first assembly of the matrix file %s has more operators than -M leaves room for (%lld)\n"
                    "Aborting!!!\n",
                    name_, room_ < 0 ? 0 : room_);
        std::printf("Please use -M to increase the matrix_max!!!\n");
        error_exit(111);
    }

    const char* name_;
    long long room_;
    std::vector<Operator> ops_;
    std::set<std::array<double, 12>> seen_;
};

[[noreturn]] void unreadable(const char* name, const std::string& why) {
    print_refusal("The matrix file %s cannot be read: %s\nAborting!!!\n", name, why.c_str());
    error_exit(118);
}

[[noreturn]] void no_operator(const char* name, const char* where) {
    print_refusal("No NCS operator was found in the matrix file %s (%s), Aborting!!!\n", name, where);
    error_exit(4);
}

bool finite(const Operator& op) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(op.rot[r][c])) return false;
        if (!std::isfinite(op.vec[r])) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// PDB: REMARK 350.

std::vector<Operator> pdb_operators(const std::string& text, const char* name, long long room, std::string& source) {
    // Only the REMARK 350 records go to gemmi: the copies are there, and an
    // atom record gemmi would refuse has nothing to do with them. Each is cut
    // to the 80 columns of the format, its NUL bytes made blanks: gemmi
    // reads a longer line as several and takes a NUL for the end of a line,
    // and the rest of either would reach it as a record of its own.
    constexpr size_t RECORD_WIDTH = 80;
    std::string remarks;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, 10, "REMARK 350") == 0)
            remarks.append(text, start, std::min(end - start, RECORD_WIDTH)).push_back('\n');
        start = end + 1;
    }
    std::replace(remarks.begin(), remarks.end(), '\0', ' ');
    gemmi::Structure st;
    try {
        st = gemmi::read_pdb_string(remarks, name);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        unreadable(name, e.what());
    }
    OperatorList list(name, room);
    if (!st.assemblies.empty()) {
        const gemmi::Assembly& assembly = st.assemblies.front();
        for (const gemmi::Assembly::Gen& gen : assembly.generators) {
            for (const gemmi::Assembly::Operator& o : gen.operators) {
                Operator op;
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 3; ++c) op.rot[r][c] = o.transform.mat.a[r][c];
                    op.vec[r] = o.transform.vec.at(r);
                }
                if (!finite(op))
                    unreadable(name, "BIOMT operator " + o.name + " holds a number that is not finite");
                list.add(op);
            }
        }
        source = "the REMARK 350 BIOMT records of biomolecule " + assembly.name;
    }
    if (list.operators().empty()) no_operator(name, "no REMARK 350 BIOMT records");
    return list.operators();
}

// ---------------------------------------------------------------------------
// mmCIF: _pdbx_struct_oper_list and _pdbx_struct_assembly_gen.

// One parenthesised group of an operator expression: its items are
// operator names or ranges of numbered operators.
struct ExpressionItem {
    std::string id;           // a single operator, or the empty string for a range
    long long first = 0, last = 0;
};
using ExpressionGroup = std::vector<ExpressionItem>;

bool whole_number(const std::string& s, long long& value) {
    if (s.empty() || s.size() > 12) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// "1", "1,3,5", "1-60", "(1-60)", "(X0)(1-60)", "(1,2)(3-5)": the groups of
// a product, each a list of names and ranges. False for anything else.
bool parse_expression(const std::string& expression, std::vector<ExpressionGroup>& groups) {
    std::string e;
    for (char c : expression)
        if (!std::isspace(static_cast<unsigned char>(c))) e.push_back(c);
    if (e.empty()) return false;
    std::vector<std::string> lists;
    if (e[0] != '(') {
        lists.push_back(e);
    } else {
        size_t pos = 0;
        while (pos < e.size()) {
            if (e[pos] != '(') return false;
            const size_t close = e.find(')', pos);
            if (close == std::string::npos) return false;
            lists.push_back(e.substr(pos + 1, close - pos - 1));
            pos = close + 1;
        }
    }
    for (const std::string& list : lists) {
        ExpressionGroup group;
        size_t start = 0;
        while (true) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            const std::string item = list.substr(start, comma - start);
            if (item.empty() || item.find_first_of("()") != std::string::npos) return false;
            ExpressionItem it;
            const size_t dash = item.find('-');
            long long a = 0, b = 0;
            if (dash != std::string::npos && whole_number(item.substr(0, dash), a) &&
                whole_number(item.substr(dash + 1), b)) {
                if (b < a) return false;
                it.first = a;
                it.last = b;
            } else {
                it.id = item;
            }
            group.push_back(it);
            if (comma == list.size()) break;
            start = comma + 1;
        }
        groups.push_back(group);
    }
    return true;
}

// Operators the expression names, counted without listing them; saturates
// past limit.
long long expression_count(const std::vector<ExpressionGroup>& groups, long long limit) {
    long long total = 1;
    for (const ExpressionGroup& group : groups) {
        long long n = 0;
        for (const ExpressionItem& it : group) {
            n += it.id.empty() ? it.last - it.first + 1 : 1;
            if (n > limit) return limit + 1;
        }
        if (n != 0 && total > limit / n) return limit + 1;
        total *= n;
    }
    return total;
}

std::vector<std::string> group_ids(const ExpressionGroup& group) {
    std::vector<std::string> ids;
    for (const ExpressionItem& it : group) {
        if (!it.id.empty()) {
            ids.push_back(it.id);
        } else {
            for (long long n = it.first; n <= it.last; ++n) ids.push_back(std::to_string(n));
        }
    }
    return ids;
}

double number_of(const std::string& value) {
    return cif::as_number(cif::as_string(value));
}

std::vector<Operator> mmcif_operators(const std::string& text, const char* name, long long room, std::string& source) {
    cif::Document doc;
    try {
        doc = cif::read_memory(text.data(), text.size(), name);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        unreadable(name, std::string("not a readable mmCIF file: ") + e.what());
    }
    if (doc.blocks.empty()) no_operator(name, "an mmCIF file without a data block");
    cif::Block& block = doc.blocks.front();

    static const std::vector<std::string> OPER_TAGS = {
        "id",          "matrix[1][1]", "matrix[1][2]", "matrix[1][3]", "vector[1]", "matrix[2][1]", "matrix[2][2]",
        "matrix[2][3]", "vector[2]",   "matrix[3][1]", "matrix[3][2]", "matrix[3][3]", "vector[3]"};
    cif::Table oper_table = block.find("_pdbx_struct_oper_list.", OPER_TAGS);
    if (!oper_table.ok() || oper_table.length() == 0)
        no_operator(name, "no _pdbx_struct_oper_list with its matrices and vectors");
    std::map<std::string, Operator> listed;
    std::vector<std::string> listed_order;
    for (size_t i = 0; i < oper_table.length(); ++i) {
        cif::Table::Row row = oper_table[static_cast<int>(i)];
        const std::string id = cif::as_string(row[0]);
        Operator op;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) op.rot[r][c] = number_of(row[static_cast<size_t>(1 + 4 * r + c)]);
            op.vec[r] = number_of(row[static_cast<size_t>(4 + 4 * r)]);
        }
        if (!finite(op))
            unreadable(name, "operator " + id + " of _pdbx_struct_oper_list has a matrix or vector value that is no number");
        if (listed.emplace(id, op).second) listed_order.push_back(id);
    }

    OperatorList list(name, room);
    // The first assembly: the first of _pdbx_struct_assembly that has rows
    // in _pdbx_struct_assembly_gen, else that of the first such row.
    cif::Table gen = block.find("_pdbx_struct_assembly_gen.", {"assembly_id", "oper_expression"});
    std::string first;
    if (gen.ok() && gen.length() > 0) {
        cif::Table assemblies = block.find("_pdbx_struct_assembly.", {"id"});
        for (size_t i = 0; assemblies.ok() && i < assemblies.length() && first.empty(); ++i) {
            const std::string id = cif::as_string(assemblies[static_cast<int>(i)][0]);
            for (size_t g = 0; g < gen.length() && first.empty(); ++g)
                if (cif::as_string(gen[static_cast<int>(g)][0]) == id) first = id;
        }
        if (first.empty()) first = cif::as_string(gen[0][0]);
    }
    if (first.empty()) {
        for (const std::string& id : listed_order) list.add(listed.at(id));
        source = "the mmCIF _pdbx_struct_oper_list (the file has no assembly)";
        return list.operators();
    }
    for (size_t g = 0; g < gen.length(); ++g) {
        cif::Table::Row row = gen[static_cast<int>(g)];
        if (cif::as_string(row[0]) != first) continue;
        const std::string expression = cif::as_string(row[1]);
        std::vector<ExpressionGroup> groups;
        if (!parse_expression(expression, groups))
            unreadable(name, "the operator expression \"" + expression + "\" of assembly " + first +
                                 " cannot be read");
        list.check_count(expression_count(groups, room));
        // Every combination, the first group's operator applied last.
        std::vector<std::vector<std::string>> ids;
        for (const ExpressionGroup& group : groups) ids.push_back(group_ids(group));
        for (const std::vector<std::string>& names : ids)
            for (const std::string& id : names)
                if (listed.find(id) == listed.end())
                    unreadable(name, "assembly " + first + " names operator " + id +
                                         ", which _pdbx_struct_oper_list does not list");
        std::vector<size_t> at(ids.size(), 0);
        while (true) {
            Operator op = listed.at(ids.back()[at.back()]);
            for (size_t k = ids.size() - 1; k-- > 0;) op = compose(listed.at(ids[k][at[k]]), op);
            list.add(op);
            size_t k = ids.size();
            while (k > 0 && ++at[k - 1] == ids[k - 1].size()) at[--k] = 0;
            if (k == 0) break;
        }
    }
    source = "the mmCIF assembly " + first + " (_pdbx_struct_assembly_gen and _pdbx_struct_oper_list)";
    return list.operators();
}

}  // namespace

Matrices read_assembly_operators(const std::string& text, MatrixLayout layout, const char* name,
                                 const RunOptions& options) {
    if (tabling()) std::printf("Read matrices from %s\n", name);
    // As many operators as the ncs.def reader takes: the last two slots stay
    // free, and there is no skew matrix here.
    const long long room = static_cast<long long>(options.matrix_max) - 3;
    std::string source;
    const std::vector<Operator> ops = layout == MatrixLayout::MMCIF ? mmcif_operators(text, name, room, source)
                                                                    : pdb_operators(text, name, room, source);
    Matrices m;
    m.entries.assign(options.matrix_max > 0 ? static_cast<size_t>(options.matrix_max) : 0, MatrixEntry{});
    for (const Operator& op : ops) {
        const int s = m.ncs_n;
        MatrixEntry& e = m.entries[static_cast<size_t>(s)];
        e.use = MatrixUse::FORWARD;
        e.transform = op;
        if (tabling()) std::printf("Transformation matrix %d is used\n", s + 1);
        set_polar_angles(e, options.polar, s);
        if (tabling()) print_matrix(stdout, e, s);
        m.ncs_n += 1;
    }
    m.add_map_matrix.assign(options.add_maps.size(), -1);
    m.source = source;
    return m;
}

}  // namespace talvex

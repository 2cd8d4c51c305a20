// One frame for map, model and operators: an entry deposited in its map's
// frame (examples/boxed_3r0r.*, the particle centre at (176, 168, 196) A
// in a box stored from index 0) comes to the map with --center; operators
// that are no rotations are refused; operators the map does not bear out
// are named.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

std::string example(const std::string& name) {
    return std::string(TALVEX_SOURCE_DIR) + "/examples/" + name;
}

std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// The README's region around a five-fold axis of the boxed entry, its shell
// and contours, at a coarser step.
const std::vector<std::string> REGION = {"-s", "2", "-l", "0", "16", "-D", "1", "-Pbeg", "17", "-Pend", "62",
                                         "-Tbeg", "85", "-Tend", "130", "-Rbeg", "80", "-Rend", "100",
                                         "-C", "0.2", "0.35", "0.05", "2", "0"};

struct Range {
    double low = 0.0, high = 0.0;
    bool found = false;
};

// The "R range:" of the report block that starts with heading.
Range r_range_after(const std::string& out, const std::string& heading) {
    Range r;
    const size_t block = out.find(heading);
    if (block == std::string::npos) return r;
    const size_t at = out.find("R range:", block);
    if (at == std::string::npos) return r;
    r.found = std::sscanf(out.c_str() + at, "R range: %lf - %lf", &r.low, &r.high) == 2;
    return r;
}

// The report of a model as read: its heading down to its phi range.
std::string model_report(const std::string& out) {
    const size_t at = out.find("   PDB Input    ");
    const size_t last = out.find("Phi   range:", at);
    if (at == std::string::npos || last == std::string::npos) return "";
    return out.substr(at, out.find('\n', last) - at);
}

// The model's centre as the run reported it.
bool centre_reported(const std::string& err, double (&c)[3]) {
    const size_t at = err.find("Centre of the model: ");
    return at != std::string::npos &&
           std::sscanf(err.c_str() + at, "Centre of the model: %lf %lf %lf", &c[0], &c[1], &c[2]) == 3;
}

std::string without(const std::string& text, const std::vector<std::string>& names) {
    return lines_where(text, [&](const std::string& line) {
        bool drop = line.find("CreationDate") != std::string::npos;
        for (const std::string& name : names) drop = drop || line.find(name) != std::string::npos;
        return !drop;
    });
}

// The deposited entry as mmCIF and as PDB with BIOMT: with --center the
// model's centre is the one built in, the roadmap's atoms lie around the
// shell the map is sampled over, and the operators fit the map (no
// warning). Both files give one page. Without --center the copies of the
// model lie far from the origin and the operators are named.
TEST(ParticleFrame, DepositedEntryComesToTheMap) {
    TempDir dir;
    const std::string map = example("emd_boxed_3r0r.map.gz");
    std::vector<std::string> pages;
    for (const std::string entry : {"boxed_3r0r.cif.gz", "boxed_3r0r.pdb.gz"}) {
        const std::string page = entry + ".ps";
        const RunResult r =
            run_talvex(with(REGION, {"--center", "-m", example(entry), "-p", example(entry), map, page}), dir.path());
        ASSERT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("Centre of map " + map + ": the middle of its box, voxel 44 42 49 (counted from 0), "
                              "at 176.000 168.000 196.000 A in the frame of its header\n", 0),
                  0u)
            << r.err;
        double c[3];
        ASSERT_TRUE(centre_reported(r.err, c)) << r.err;
        // 3R0R's own operators fix (0.004, 0, 0); turned and moved into the box.
        EXPECT_NEAR(c[0], 176.0, 0.01);
        EXPECT_NEAR(c[1], 168.0, 0.01);
        EXPECT_NEAR(c[2], 196.0, 0.01);
        EXPECT_NE(r.err.find("The model (-p " + example(entry) + ") moved by -176.0"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(r.err), std::string::npos) << "the same lines in the report";
        // The copies' atoms lie at 3R0R's own radii from the centre (59.0 to
        // 102.6 A), its outermost around the five-fold.
        const Range roadmap = r_range_after(r.out, "Spherical Roadmap");
        ASSERT_TRUE(roadmap.found) << r.out;
        EXPECT_NEAR(roadmap.low, 61.170, 0.02);
        EXPECT_NEAR(roadmap.high, 102.582, 0.02);
        EXPECT_NE(r.out.find("Density Range:    0.1"), std::string::npos) << "the shell holds the capsid";
        pages.push_back(read_file(dir.file(page)));
        std::string log;
        EXPECT_TRUE(gs_renders(dir.file(page), &log)) << log;
    }
    const std::vector<std::string> names = {"boxed_3r0r"};
    EXPECT_EQ(without(pages[0], names), without(pages[1], names));
    EXPECT_GT(count_of(pages[0], ") show\n"), 100) << "residue labels";

    const RunResult uncentred = run_talvex(
        with(REGION, {"-m", example("boxed_3r0r.cif.gz"), "-p", example("boxed_3r0r.cif.gz"), map, "u.ps"}),
        dir.path());
    ASSERT_EQ(uncentred.status, 1) << uncentred.err;
    const Range far = r_range_after(uncentred.out, "PDB Input");
    EXPECT_GT(far.low, 150.0) << uncentred.out;
    EXPECT_NE(uncentred.err.find("of " + example("boxed_3r0r.cif.gz") + " do not fit map " + map +
                                 ": the images of points of the shell 80.0-100.0 A in the map fall mostly outside "
                                 "it. Likely causes: a map and operators in the frame of the map's box without "
                                 "--center;"),
              std::string::npos)
        << uncentred.err;
}

// The demo's operators on the boxed entry's map, whose particle is turned
// against them: every operator but the identity is named, once. Its own map
// fits them; a map covering one asymmetric unit (-A 2) is not checked.
TEST(ParticleFrame, OperatorsOfAnotherFrameAreNamed) {
    TempDir dir;
    const std::string ops = example("3r0r_ncs.def");
    const RunResult turned = run_talvex(with(REGION, {"--center", "-m", ops, example("emd_boxed_3r0r.map.gz"), "t.ps"}),
                                        dir.path());
    ASSERT_EQ(turned.status, 1) << turned.err;
    const std::string named = "Warning! NCS operators 2-60 (59 of 60) of " + ops + " do not fit map " +
                              example("emd_boxed_3r0r.map.gz") +
                              ": the density at the images of points of the shell 80.0-100.0 A does not follow "
                              "the density at the points (correlation ";
    EXPECT_NE(turned.err.find(named), std::string::npos) << turned.err;
    EXPECT_EQ(count_of(turned.err, "Warning"), 1) << turned.err;
    EXPECT_NE(turned.err.find("operators of another frame than the map"), std::string::npos);
    EXPECT_EQ(turned.err.find("without --center"), std::string::npos) << "--center is given";
    EXPECT_NE(turned.out.find(named), std::string::npos);

    const RunResult own = run_talvex(with(REGION, {"-m", ops, example("synthetic_3r0r_4A.mrc"), "o.ps"}), dir.path());
    ASSERT_EQ(own.status, 1) << own.err;
    EXPECT_EQ(own.err, "");
    const RunResult one_unit = run_talvex(
        with(REGION, {"--center", "-A", "2", "-m", ops, "-p", example("3r0r.pdb"), example("emd_boxed_3r0r.map.gz"),
                      "a.ps"}),
        dir.path());
    ASSERT_EQ(one_unit.status, 1) << one_unit.err;
    EXPECT_EQ(one_unit.err.find("Warning"), std::string::npos) << one_unit.err;
}

using Matrix = double[3][3];

// An ncs.def of the identity and one more operator.
std::string two_operators(const Matrix& m) {
    std::string rows;
    char row[96];
    for (int r = 0; r < 3; ++r) {
        std::snprintf(row, sizeof row, "%s( %.6f %.6f %.6f )%s", r == 0 ? "" : "                    ", m[r][0],
                      m[r][1], m[r][2], r == 2 ? ";\n" : "\n");
        rows += row;
    }
    return "{===>} skew_use=false;\n"
           "{===>} ncs_op_1=true;\n"
           "{===>} ncs_matrix_1=( 1.0 0.0 0.0 )\n"
           "                    ( 0.0 1.0 0.0 )\n"
           "                    ( 0.0 0.0 1.0 );\n"
           "{===>} ncs_vector_1=( 0.0 0.0 0.0 );\n"
           "{===>} ncs_op_2=true;\n"
           "{===>} ncs_matrix_2=" +
           rows + "{===>} ncs_vector_2=( 0.0 0.0 0.0 );\n";
}

// The same as REMARK 350 BIOMT records of a PDB file.
std::string biomt_pdb(const Matrix& m) {
    std::string text = "REMARK 350 BIOMOLECULE: 1\nREMARK 350 APPLY THE FOLLOWING TO CHAINS: A\n";
    char line[96];
    for (int n = 1; n <= 2; ++n) {
        for (int r = 0; r < 3; ++r) {
            const double unit[3] = {r == 0 ? 1.0 : 0.0, r == 1 ? 1.0 : 0.0, r == 2 ? 1.0 : 0.0};
            const double* row = n == 1 ? unit : m[r];
            std::snprintf(line, sizeof line, "REMARK 350   BIOMT%d %3d%10.6f%10.6f%10.6f%15.5f\n", r + 1, n, row[0],
                          row[1], row[2], 0.0);
            text += line;
        }
    }
    return text + "END\n";
}

// Operators that are no rotations end the run before any page, naming the
// operator and what it is, with code 121; the page name keeps what it held.
// Six decimals of a rotation pass.
TEST(ParticleFrame, OperatorsThatAreNoRotationsAreRefused) {
    struct Case {
        std::string file;
        Matrix m;
        std::string what;  // empty: a rotation
    } cases[] = {
        {"scaled.def", {{0, -1.2, 0}, {1.2, 0, 0}, {0, 0, 1.2}}, "it is a rotation scaled by 1.2000 (determinant 1.7280)"},
        {"zero.def", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, "every element of its matrix is 0"},
        {"mirror.def", {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, "it is a mirror image (determinant -1.0000)"},
        {"flat.def", {{0, -1, 0}, {1, 0, 0}, {0, 0, 0}}, "it flattens space (determinant 0.0000)"},
        {"scaled.pdb", {{0, -1.2, 0}, {1.2, 0, 0}, {0, 0, 1.2}}, "it is a rotation scaled by 1.2000 (determinant 1.7280)"},
        {"fivefold.def", {{0.309017, -0.809017, 0.5}, {0.809017, 0.5, 0.309017}, {-0.5, 0.309017, 0.809017}}, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const bool pdb = c.file.size() > 4 && c.file.compare(c.file.size() - 4, 4, ".pdb") == 0;
        write_file(dir.file(c.file), pdb ? biomt_pdb(c.m) : two_operators(c.m));
        write_file(dir.file("page.ps"), "kept");
        const RunResult r = run_talvex({"--center", "-m", c.file, "-s", "2", "-D", "10", "-Rbeg", "80", "-Rend", "100",
                                        "-C", "0.2", "0.35", "0.05", "2", "0", example("emd_boxed_3r0r.map.gz"),
                                        "page.ps"},
                                       dir.path());
        if (c.what.empty()) {
            EXPECT_EQ(r.status, 1) << c.file << "\n" << r.out;
            continue;
        }
        const std::string reason = "NCS operator 2 of the matrix file " + c.file + " is not a rotation: " + c.what;
        EXPECT_EQ(r.status, 121) << c.file << "\n" << r.out;
        EXPECT_NE(r.out.find(reason + "\nEvery NCS operator must be a rotation"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("talvex: " + reason + " (error code 121)\n"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(dir.file("page.ps")), "kept") << c.file;
        EXPECT_FALSE(file_exists(dir.file("page.ps.1"))) << c.file;
    }
}

// 3R0R's operators with their translations made 0, which fix the origin
// exactly.
std::string operators_about_origin() {
    return std::regex_replace(read_file(example("3r0r_ncs.def")), std::regex("ncs_vector_([0-9]+)=\\([^)]*\\)"),
                              "ncs_vector_$1=( 0.0 0.0 0.0 )");
}

// A model already centred at the origin stays where it is: its page and
// reports with --center and the map stored from index 0 are those of the
// map stored around the origin without --center. So are those of a model
// without operators, which --center leaves where its file puts it.
TEST(ParticleFrame, ModelAtTheOriginStaysWhereItIs) {
    TempDir dir;
    write_file(dir.file("origin.def"), operators_about_origin());
    const std::vector<std::string> words = with(REGION, {"-v", "1"});
    struct Case {
        std::vector<std::string> model;
        std::string model_line;
    } cases[] = {
        {{"-m", "origin.def", "-p", example("3r0r.pdb")},
         "Centre of the model: 0.000 0.000 0.000 A, the point the 60 NCS operators of origin.def fix (each to "
         "within 0.0000 A)\n"},
        {{"-p", example("3r0r.pdb")},
         "Centre of the model: none found (no NCS operator, no --center-at): the model (-p " + example("3r0r.pdb") +
             ") stays where its file puts it, its origin taken for the particle centre\n"},
    };
    for (const Case& c : cases) {
        const RunResult centred = run_talvex(
            with(with(words, c.model), {"--center", example("emd_synthetic_3r0r.map.gz"), "c.ps"}), dir.path());
        ASSERT_EQ(centred.status, 1) << centred.err;
        EXPECT_NE(centred.err.find(c.model_line), std::string::npos) << centred.err;
        const RunResult placed =
            run_talvex(with(with(words, c.model), {example("synthetic_3r0r_4A.mrc"), "p.ps"}), dir.path());
        ASSERT_EQ(placed.status, 1) << placed.err;
        EXPECT_EQ(without(centred.err, {"Centre of ", "moved by"}), placed.err);
        const std::vector<std::string> names = {"synthetic_3r0r", "c.ps", "p.ps", "Ended at", "CPU Time"};
        EXPECT_EQ(without(read_file(dir.file("c.ps")), names), without(read_file(dir.file("p.ps")), names));
        // The model as read, and everything from the plot's limits on.
        EXPECT_EQ(model_report(centred.out), model_report(placed.out));
        EXPECT_NE(model_report(centred.out), "");
        EXPECT_EQ(without(centred.out.substr(centred.out.find("   Limitation   ")), names),
                  without(placed.out.substr(placed.out.find("   Limitation   ")), names));
    }
}

// --center-at names the centre when no operator gives it; with operators
// that do not fix it, a warning says so.
TEST(ParticleFrame, CenterAtNamesTheModelsCentre) {
    TempDir dir;
    const std::string entry = example("boxed_3r0r.pdb.gz");
    const std::string map = example("emd_boxed_3r0r.map.gz");
    const RunResult alone = run_talvex(with(REGION, {"--center-at", "176", "168", "196", "-p", entry, map, "a.ps"}),
                                       dir.path());
    ASSERT_EQ(alone.status, 1) << alone.err;
    EXPECT_NE(alone.err.find("Centre of the model: 176.000 168.000 196.000 A, given by --center-at\n"),
              std::string::npos)
        << alone.err;
    const Range roadmap = r_range_after(alone.out, "Spherical Roadmap");
    ASSERT_TRUE(roadmap.found) << alone.out;
    EXPECT_GT(roadmap.low, 58.0);
    EXPECT_LT(roadmap.high, 104.0);

    const RunResult fixed = run_talvex(
        with(REGION, {"--center-at", "176", "168", "196", "-m", entry, "-p", entry, map, "f.ps"}), dir.path());
    EXPECT_NE(fixed.err.find("The 60 NCS operators of " + entry + " fix it, each to within 0.00"), std::string::npos)
        << fixed.err;
    EXPECT_EQ(fixed.err.find("Warning"), std::string::npos) << fixed.err;
    const RunResult off = run_talvex(
        with(REGION, {"--center-at", "170", "168", "196", "-m", entry, "-p", entry, map, "o.ps"}), dir.path());
    ASSERT_EQ(off.status, 1) << off.err;
    EXPECT_NE(off.err.find("Warning! The NCS operators of " + entry +
                           " do not fix the centre --center-at gives: operator "),
              std::string::npos)
        << off.err;
    EXPECT_NE(off.err.find("(they fix 176.004 168.00"), std::string::npos) << off.err;
}

// Operators that fix no common point leave the model and themselves where
// they are, and say which operator is off.
TEST(ParticleFrame, OperatorsWithoutACommonPointLeaveTheModel) {
    TempDir dir;
    std::string def = operators_about_origin();
    const std::string seventh = "ncs_vector_7=( 0.0 0.0 0.0 )";
    def.replace(def.find(seventh), seventh.size(), "ncs_vector_7=( 2.0 0.0 0.0 )");
    write_file(dir.file("off.def"), def);
    const std::vector<std::string> model = {"-m", "off.def", "-p", example("3r0r.pdb"), "-O", "page.ps"};
    const RunResult centred = run_talvex(with({"--center", "-D", "5"}, model), dir.path());
    ASSERT_EQ(centred.status, 1) << centred.err;
    EXPECT_NE(centred.err.find("Warning! The 60 NCS operators of off.def fix no common point within 0.5 A "
                               "(operator 7 moves the nearest, "),
              std::string::npos)
        << centred.err;
    EXPECT_EQ(centred.err.find("moved by"), std::string::npos) << centred.err;
    const RunResult plain = run_talvex(with({"-D", "5"}, model), dir.path());
    const Range a = r_range_after(centred.out, "PDB Input"), b = r_range_after(plain.out, "PDB Input");
    ASSERT_TRUE(a.found && b.found);
    EXPECT_EQ(a.low, b.low);
    EXPECT_EQ(a.high, b.high);
}

}  // namespace

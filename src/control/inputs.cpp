#include "control/inputs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "atoms/color_residues.h"
#include "atoms/model_file.h"
#include "atoms/pdb.h"
#include "control/particle_frame.h"
#include "control/reports.h"
#include "core/fatal.h"
#include "core/input_text.h"
#include "core/ranges.h"
#include "core/verbosity.h"
#include "core/warning.h"
#include "geometry/matrix_file.h"
#include "geometry/ncs_file.h"
#include "mapio/map_file.h"
#include "mapio/map_input.h"
#include "radial/map_report.h"
#include "radial/radial_sampling.h"

namespace talvex {

namespace {

// More matrix slots than this cannot be held; such a -M is answered like a
// failed allocation.
constexpr int MAX_MATRIX_SLOTS = 10000000;

InputBound model_file_bound(const std::string&) {
    return {MODEL_FILE_LIMIT, "model file"};
}

// The matrix file may be the entry's own PDB or mmCIF file, compressed or not.
InputBound matrix_file_bound(const std::string& head) {
    if (!has_gzip_magic(head) && matrix_layout(head) == MatrixLayout::NCS_DEF) return {NCS_DEF_LIMIT, "ncs.def"};
    return {MODEL_FILE_LIMIT, "model file"};
}

InputBound color_file_bound(const std::string&) {
    return {COLOR_FILE_LIMIT, "colour file"};
}

// A limit for a message: whole GiB or MiB, as the limits are chosen.
std::string size_text(long long bytes) {
    if (bytes >= (1LL << 30) && bytes % (1LL << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
    return std::to_string(bytes >> 20) + " MiB";
}

// A file in memory with no name, or an unlinked temporary file where the
// system has none.
int anonymous_file() {
    const int fd = memfd_create("talvex-input", MFD_CLOEXEC);
    if (fd >= 0) return fd;
    std::FILE* tmp = std::tmpfile();
    if (tmp == nullptr) return -1;
    const int copy = fcntl(fileno(tmp), F_DUPFD_CLOEXEC, 0);
    std::fclose(tmp);
    return copy;
}

bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Reads up to n bytes, fewer only at the end of the input; -1 on an error.
ssize_t read_fully(int fd, char* p, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

// The bytes of a pipe or a device, up to the limit its first bytes give,
// in an anonymous file from its start (-1 when none can be made). Ends the
// run naming the input when it gives more, or cannot be read.
int copy_of_stream(int in, const char* name, const InputLimit& limit) {
    std::string head(INPUT_HEAD_BYTES, '\0');
    std::vector<char> buffer(std::size_t(1) << 16);
    ssize_t got = read_fully(in, &head[0], head.size());
    int error = got < 0 ? errno : 0;
    head.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    const InputBound bound = limit.bound(head);
    const long long most = bound.bytes;
    const int out = anonymous_file();
    if (out < 0) return -1;
    long long total = static_cast<long long>(head.size());
    bool stored = write_all(out, head.data(), head.size());
    // A read that comes back short has met the end of the input.
    bool more = got == static_cast<ssize_t>(INPUT_HEAD_BYTES);
    while (stored && more && total <= most) {
        got = read_fully(in, buffer.data(), buffer.size());
        if (got < 0) {
            error = errno;
            break;
        }
        total += got;
        more = got == static_cast<ssize_t>(buffer.size());
        stored = write_all(out, buffer.data(), static_cast<std::size_t>(got));
    }
    if (stored && error == 0 && total <= most && lseek(out, 0, SEEK_SET) == 0) return out;
    close(out);
    if (error != 0) {
        print_refusal("The %s %s cannot be read: %s\nAborting!!!\n", limit.what, name, std::strerror(error));
        error_exit(limit.code);
    }
    if (total > most) {
        print_refusal("The %s %s gives more than %s (%lld bytes), more than any %s holds: from a pipe or a "
                      "device an input is read only that far\nAborting!!!\n",
                      limit.what, name, size_text(most).c_str(), most, bound.kind);
        error_exit(limit.code);
    }
    return -1;
}

// Closes a descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

InputFile open_input(const char* name, const InputLimit& limit) {
    if (name == nullptr) return nullptr;
    Descriptor file{open(name, O_RDONLY | O_CLOEXEC)};
    struct stat st;
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
    if (!S_ISREG(st.st_mode)) {
        Descriptor copy{copy_of_stream(file.fd, name, limit)};
        // No room for the copy: the run ends as a failed allocation does.
        if (copy.fd < 0) throw std::bad_alloc();
        std::swap(file.fd, copy.fd);  // the pipe is closed with copy
    }
    InputFile f(fdopen(file.fd, "r"));
    if (f) file.fd = -1;
    return f;
}

Matrices read_matrix_input(const RunOptions& options) {
    InputFile f = open_input(options.matrix_file.c_str(), {"matrix file", matrix_file_bound, 4});
    if (!f) {
        print_refusal("Can not open the matrix file of %s\n", shown(options.matrix_file.c_str()));
        error_exit(4);
    }
    const auto no_memory = []() {
        print_refusal("Not enough memory to read-in the matrix,Aborting!!!\n");
        std::printf("Please use -M to reduce the matrix_max!!!\n");
        error_exit(32);
    };
    if (options.matrix_max > MAX_MATRIX_SLOTS) no_memory();
    Matrices matrices;
    try {
        matrices = read_matrix_file(f.get(), options.matrix_file.c_str(), options);
    } catch (const std::bad_alloc&) {
        no_memory();
    }
    f.reset();
    // A file that places neither copies nor maps (empty, or not a matrix
    // file at all) would give a page without the symmetry asked for.
    bool any_map_matrix = matrices.map_matrix != -1;
    for (int slot : matrices.add_map_matrix) any_map_matrix = any_map_matrix || slot != -1;
    if (matrices.ncs_n == 0 && matrices.skew_n == 0 && !any_map_matrix) {
        print_refusal("No matrix was found in the matrix file %s, Aborting!!!\n", options.matrix_file.c_str());
        error_exit(4);
    }
    if (reporting()) {
        std::printf("******************  Matrix Input   *******************\n");
        std::printf("Input Matrix file: %s\n", options.matrix_file.c_str());
        if (matrices.skew_n == 0)
            std::printf("Number of Matrices: %d\n", matrices.ncs_n);
        else
            std::printf("Number of Matrices: %d(skew) X %d\n", matrices.skew_n, matrices.ncs_n);
        if (!matrices.source.empty()) std::printf("Operators from: %s\n", matrices.source.c_str());
    }
    refuse_improper_operators(matrices, options);
    return matrices;
}

void warn_options_without_operators(const RunOptions& options, const Matrices& matrices) {
    if (matrices.ncs_n > 0) return;
    const std::string why = options.matrix_given
                                ? std::string("the matrix file ") + options.matrix_file.str() + " holds no NCS operator"
                                : std::string("no matrix file was given with -m");
    if (options.plot_axis != 0)
        warn("Warning! -s " + std::to_string(options.plot_axis) +
             " draws no symmetry axes: they come from the NCS operators, and " + why + "\n");
    const auto averaging = [&](AverageMode mode, const std::string& option) {
        if (mode == AverageMode::NCS_AVERAGE)
            warn("Warning! " + option + " 1 has no NCS operators to average over (" + why +
                 "): every averaged density will be 0\n");
        if (mode == AverageMode::ONE_UNIT)
            warn("Warning! " + option + " 2 has no NCS operators to copy the unit with (" + why +
                 "): directions off the roadmap will have density 0\n");
    };
    if (options.map_on) averaging(options.map.average, "-A");
    for (int x = 0; x < options.add_map_n(); ++x)
        averaging(options.add_maps[static_cast<size_t>(x)].average, "-A" + std::to_string(x));
}

std::vector<AxisRecord> symmetry_axes_input(const Matrices& matrices, const RunOptions& options,
                                            AxisSymbolTable& symbols) {
    std::vector<AxisRecord> axes = symmetry_axes(matrices);
    for (size_t n = 0; n < axes.size(); ++n) {
        symbols.set(axes[n].fold, options.symbol_size);
        if (tracing())
            std::printf("axis %d fold %d size %d flag %d\n", static_cast<int>(n), axes[n].fold, options.symbol_size,
                        symbols.has(axes[n].fold, options.symbol_size) ? 1 : 0);
    }
    return axes;
}

namespace {

// A path to something that is neither a regular file nor a directory: a
// pipe, a device, a socket.
bool is_stream(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

[[noreturn]] void refuse_map_data(const char* name, const MapInputCodes& codes) {
    print_refusal("Fail to read the map %s!\n", name);
    std::printf("Aborting!!!\n");
    error_exit(codes.data);
}

}  // namespace

MapData read_map_input(const char* name, const MapOptions& options, const MapInputCodes& codes, int threads,
                       bool center) {
    MapData map;
    map.file = name;
    map.read_error_code = codes.data;
    MapHeader& h = map.header;
    // Every size a map's header claims is checked against its file's size
    // before anything is read; a pipe or a device has none to check against
    // (and a FIFO would keep the run waiting for a writer at its opening).
    if (name != nullptr && is_stream(name)) {
        print_refusal("Map %s is not a regular file (a pipe, a device or a socket): the sizes its header claims "
                      "cannot be checked against it!!!\n",
                      name);
        std::printf("Aborting!!!\n");
        error_exit(codes.header);
    }
    // Opened once: a gzip-compressed map is inflated here and read as the
    // plain file; values mapped from the file outlive it.
    const MapFile file = open_map(name);
    if (file.opening() == MapOpening::DAMAGED || file.opening() == MapOpening::TOO_BIG) {
        print_refusal("Map %s is gzip-compressed and cannot be read: %s!!!\n", name, file.why().c_str());
        std::printf("Aborting!!!\n");
        error_exit(file.opening() == MapOpening::DAMAGED ? codes.data : codes.memory);
    }
    const std::string reason_before = refusal_reason();
    const int header = read_map_header(file, h);
    if (header == 1) {
        // A reason the header's reader gave (a cell not at right angles, no
        // usable voxel size) says more than this line: it stays the one
        // repeated on standard error.
        const std::string why = refusal_reason();
        print_refusal("The header of map %s cannot be recognize!\n", name);
        if (why != reason_before && !why.empty()) keep_refusal_reason(why.c_str());
        std::printf("Aborting!!!\n");
        error_exit(codes.header);
    }
    // A sound header over a file cut short: the data cannot be read, and
    // nothing is allocated for it.
    if (header != 0) refuse_map_data(name, codes);
    if (center) {
        for (int a = 0; a < 3; ++a)
            map.box_middle[static_cast<size_t>(a)] = h.plane(a, static_cast<long long>(h.start[a]) + h.actual[a] / 2);
        center_box(h);
    }
    map.settings = complete_radial_range(options, h);
    const long long n = static_cast<long long>(h.actual[0]) * h.actual[1] * h.actual[2];
    if (tracing())
        std::printf("Map dimension is %d X %d  X %d = %lld\n", h.actual[0], h.actual[1], h.actual[2], n);
    const int read = read_map_data(file, h, map.density, threads);
    if (read == 1) {
        print_refusal("%s", codes.memory_message);
        error_exit(codes.memory);
    }
    if (read != 0) refuse_map_data(name, codes);
    if (h.nonfinite > 0)
        warn("Warning! Map " + std::string(name) + " holds " + std::to_string(h.nonfinite) + " of its " +
             std::to_string(n) +
             " voxels as NaN or Inf: they are missing data, left out of the map's statistics, and a sample that "
             "touches one counts as outside the map.\n");
    // A radial range that no sampling can walk (a step of zero, values that
    // are not numbers) is refused before any page is written.
    std::string why;
    if (map.settings.projected && !radial_settings_usable(map.settings, &why)) {
        print_refusal("The radial range of map %s cannot be sampled: %s\n", name, why.c_str());
        std::printf("Aborting!!!\n");
        error_exit(3);
    }
    return map;
}

const char* shown(const char* name) {
    return name != nullptr ? name : "(none given)";
}

std::vector<PdbAtom> read_pdb_input(const char* name, AtomRanges& ranges, const RunOptions& options,
                                    const PdbInput& m, const Vec3& origin) {
    std::vector<PdbAtom> atoms;
    InputFile f = open_input(name, {"model file", model_file_bound, 2});
    if (!f) {
        print_refusal(m.cannot_open, shown(name));
        error_exit(2);
    }
    int n = 0;
    std::string found;
    try {
        n = read_model(f.get(), name, atoms, ranges, options, found, origin);
    } catch (const std::bad_alloc&) {
        f.reset();
        print_refusal("%s", m.no_memory);
        std::printf("Please use -a to reduce the atom_max!!!\n");
        error_exit(31);
    }
    f.reset();
    if (n == 0) {
        if (!found.empty()) warn(std::string(name) + " is " + found + "\n");
        print_refusal(m.zero_atoms, name);
        error_exit(17);
    }
    if (reporting()) {
        std::printf("%s", m.heading);
        std::printf("Input PDB file: %s\n", name);
        std::printf("Number of Atoms: %d\n", n);
        atom_range_lines(ranges);
    }
    return atoms;
}

std::vector<PdbAtom> read_color_input(const RunOptions& options) {
    std::vector<PdbAtom> records;
    InputFile f = open_input(options.color_file.c_str(), {"colour file", color_file_bound, 7});
    if (!f) {
        print_refusal("Can not open the input file of %s\n", shown(options.color_file.c_str()));
        error_exit(7);
    }
    int n = 0;
    try {
        n = read_color_resid(f.get(), records, options.atom_max);
    } catch (const std::bad_alloc&) {
        f.reset();
        print_refusal("Not enough memory to read-in the pdb,Aborting!!!\n");
        std::printf("Please use -a to reduce the atom_max!!!\n");
        error_exit(45);
    }
    f.reset();
    if (n == 0) {
        print_refusal("Zero atom was read from the file %s, Aborting!!!\n", options.color_file.c_str());
        error_exit(17);
    }
    if (reporting()) {
        std::printf("PDB color file: %s\n", options.color_file.c_str());
        std::printf("Number of Residues choose to be colored %d\n", n);
    }
    return records;
}

}  // namespace talvex

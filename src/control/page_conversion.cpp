#include "control/page_conversion.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/stop_signals.h"
#include "core/fatal.h"
#include "core/warning.h"

extern char** environ;

namespace talvex {

namespace {

const char* const CONVERTER = "gs";

// The descriptor gs reads an unnamed scratch page from.
constexpr int SCRATCH_DESCRIPTOR = 3;

// A .png page is drawn at SUPERSAMPLING times its resolution, up to
// MAX_RENDERED_DPI, and scaled down.
constexpr int SUPERSAMPLING = 3;
constexpr int MAX_RENDERED_DPI = 2400;

// The last lines of ghostscript's messages repeated after a failure.
constexpr int MESSAGE_LINES = 5;

const char* format_name(PageFormat format) { return format == PageFormat::PDF ? "PDF" : "PNG"; }

// Whether a program named gs is found along the PATH, as posix_spawnp
// looks for it (an empty PATH entry is the working directory).
bool converter_on_path() {
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/bin:/usr/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + CONVERTER;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

[[noreturn]] void converter_missing(PageFormat format, const std::string& name) {
    print_refusal("Can not make the %s page %s: ghostscript (gs) is not installed or not on the PATH\n",
                  format_name(format), name.c_str());
    std::printf("Please install ghostscript, or name the page .ps to have it as PostScript\n");
    error_exit(CONVERTER_FAILED);
}

// The environment gs runs in: ours without GS_OPTIONS, whose words gs
// would add to its own (a -dNOSAFER among them would undo -dSAFER).
std::vector<char*> converter_environment() {
    std::vector<char*> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (std::strncmp(*e, "GS_OPTIONS=", 11) != 0) env.push_back(*e);
    env.push_back(nullptr);
    return env;
}

// The last few non-empty lines gs wrote to its standard error.
std::vector<std::string> last_messages(std::FILE* messages) {
    std::vector<std::string> lines;
    std::rewind(messages);
    char line[512];
    while (std::fgets(line, sizeof line, messages) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (text.empty()) continue;
        lines.push_back(text);
        if (lines.size() > static_cast<size_t>(MESSAGE_LINES)) lines.erase(lines.begin());
    }
    return lines;
}

[[noreturn]] void converter_failed(PageFormat format, const OutputPage& page, const std::string& how,
                                   std::FILE* messages) {
    const std::vector<std::string> lines = last_messages(messages);
    print_refusal("Can not make the %s page %s: ghostscript (gs) %s\n", format_name(format), page.name().c_str(),
                  how.c_str());
    for (const std::string& line : lines) std::printf("ghostscript: %s\n", line.c_str());
    if (!lines.empty()) {
        const std::string why = "Can not make the " + std::string(format_name(format)) + " page " + page.name() +
                                ": ghostscript (gs) " + how + ": " + lines.back();
        keep_refusal_reason(why.c_str());
    }
    error_exit(CONVERTER_FAILED);
}

// The two ends of the pipe from gs, closed on every way out.
struct Descriptors {
    int read_end = -1;
    int write_end = -1;
    ~Descriptors() {
        if (read_end >= 0) close(read_end);
        if (write_end >= 0) close(write_end);
    }
};

}  // namespace

void check_page_conversion(const RunOptions& options) {
    const char* word = options.output_word();
    if (word == nullptr) return;
    const PageFormat format = page_format(word);
    if (options.png_dpi != 0 && format != PageFormat::PNG)
        warn(std::string("Warning! --dpi sets the resolution of a .png page; the page ") + word +
             " is not one and is drawn as " + (format == PageFormat::PDF ? "PDF" : "PostScript") + "\n");
    if (format != PageFormat::POSTSCRIPT && !converter_on_path()) converter_missing(format, word);
}

std::vector<std::string> converter_arguments(PageFormat format, int dpi, const std::string& ps_path) {
    // -dSAFER keeps the page's PostScript from reading or writing files;
    // -P- keeps gs from taking start-up files from the working directory;
    // -dEPSCrop crops the page to its %%BoundingBox; what PostScript would
    // print goes to gs's standard error, never into the page on its
    // standard output.
    std::vector<std::string> args{CONVERTER, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-P-", "-dEPSCrop",
                                  "-sstdout=%stderr"};
    if (format == PageFormat::PDF) {
        // Fonts embedded, as journals ask; text turned with the tick
        // labels must not turn the page.
        for (const char* a : {"-sDEVICE=pdfwrite", "-dPDFSETTINGS=/prepress", "-dAutoRotatePages=/None"})
            args.emplace_back(a);
    } else {
        // Drawn at up to three times the resolution and scaled down: smooth
        // lines and letters, where ghostscript's own smoothing of shapes
        // would leave hairline seams between the colour fill's cells.
        const int factor = std::max(1, std::min(SUPERSAMPLING, MAX_RENDERED_DPI / std::max(dpi, 1)));
        args.emplace_back("-sDEVICE=png16m");
        args.push_back("-r" + std::to_string(dpi * factor));
        if (factor > 1)
            args.push_back("-dDownScaleFactor=" + std::to_string(factor));
        else
            args.emplace_back("-dTextAlphaBits=4");
    }
    // The scratch file's name follows -f, which makes it a file to read
    // whatever it starts with.
    for (const char* a : {"-sOutputFile=-", "-f"}) args.emplace_back(a);
    args.push_back(ps_path);
    return args;
}

void convert_page(const OutputPage& postscript, PageFormat format, int dpi, int timeout_seconds, OutputPage& page) {
    // gs's standard error, read back when it fails.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> kept(std::tmpfile(), &std::fclose);
    std::FILE* messages = kept.get();
    if (messages == nullptr) throw std::runtime_error(std::string("no scratch file for gs: ") + std::strerror(errno));
    Descriptors pipe_ends;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("no pipe for gs: ") + std::strerror(errno));
    pipe_ends.read_end = ends[0];
    pipe_ends.write_end = ends[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends.write_end, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fileno(messages), STDERR_FILENO);
    // An unnamed scratch page is read through the descriptor gs is given.
    const OutputPage::Reading input = postscript.reading(SCRATCH_DESCRIPTOR);
    if (input.descriptor >= 0) posix_spawn_file_actions_adddup2(&actions, input.descriptor, SCRATCH_DESCRIPTOR);
    // The run ignores SIGPIPE for itself and blocks the stop signals; gs gets
    // the usual disposition of SIGPIPE and no blocked signal, in a process
    // group of its own, which a stop or the time limit ends whole. SIGXFSZ
    // stays ignored: a file size limit fails gs's writes as it fails ours.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    const std::vector<std::string> args = converter_arguments(format, dpi, input.path);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env = converter_environment();
    std::vector<char> buffer(1 << 16);  // allocated before gs runs, as everything the copy needs
    pid_t pid = -1;
    int spawned = 0;
    {
        const auto held = hold_run_files();
        spawned = posix_spawnp(&pid, CONVERTER, &actions, &attributes, argv.data(), env.data());
        if (spawned == 0) note_converter(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipe_ends.write_end);
    pipe_ends.write_end = -1;
    if (spawned == ENOENT) converter_missing(format, page.name());
    if (spawned != 0)
        converter_failed(format, page, std::string("could not be started: ") + std::strerror(spawned), messages);

    // What gs makes goes into the page as it comes. A page that cannot take
    // it stops gs, and is the page's failure; so does the time limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    const auto milliseconds_left = [&deadline]() {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(0, std::min<long long>(left.count(), 1000)));
    };
    long long received = 0;
    bool page_failed = false;
    bool timed_out = false;
    for (;;) {
        pollfd ready{pipe_ends.read_end, POLLIN, 0};
        const int wait = milliseconds_left();
        if (wait == 0) {
            timed_out = true;
            break;
        }
        const int polled = poll(&ready, 1, wait);
        if (polled < 0 && errno != EINTR) break;
        if (polled <= 0) continue;
        const ssize_t n = read(pipe_ends.read_end, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        received += n;
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), page.stream()) != static_cast<size_t>(n) ||
            std::ferror(page.stream())) {
            page_failed = true;
            break;
        }
    }
    close(pipe_ends.read_end);
    pipe_ends.read_end = -1;
    if (timed_out) kill(-pid, SIGKILL);
    if (page_failed) kill(-pid, SIGTERM);
    // gs may close its output and still not end.
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(pid, &status, timed_out ? 0 : WNOHANG);
        if (ended == pid) break;
        if (ended < 0 && errno != EINTR) break;
        if (timed_out) continue;
        if (milliseconds_left() == 0) {
            timed_out = true;
            kill(-pid, SIGKILL);
            continue;
        }
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    {
        const auto held = hold_run_files();
        note_converter(0);
    }
    if (timed_out)
        converter_failed(format, page,
                         "ran longer than --gs-timeout " + std::to_string(timeout_seconds) + " allows and was stopped",
                         messages);
    if (page_failed) return;  // finish() reports the page's failure
    if (WIFSIGNALED(status))
        converter_failed(format, page, "was ended by signal " + std::to_string(WTERMSIG(status)), messages);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        converter_failed(format, page, "failed with status " + std::to_string(WEXITSTATUS(status)), messages);
    if (received == 0) converter_failed(format, page, "made nothing", messages);
}

}  // namespace talvex

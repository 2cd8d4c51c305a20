#include "control/outputs.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "control/stop_signals.h"
#include "core/fatal.h"
#include "core/verbosity.h"
#include "core/warning.h"

namespace talvex {

namespace {

bool path_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The page stream's writes: every byte handed over reaches the descriptor,
// or the first failure is kept and nothing more is written.
ssize_t sink_write(void* cookie, const char* data, size_t size) {
    auto* sink = static_cast<OutputPage::Sink*>(cookie);
    if (sink->error != 0) return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(sink->fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sink->error = n < 0 ? errno : EIO;
            return static_cast<ssize_t>(done);
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

// A network file system may report a failed write only when it is closed.
int sink_close(void* cookie) {
    auto* sink = static_cast<OutputPage::Sink*>(cookie);
    const int rc = close(sink->fd);
    sink->fd = -1;
    if (rc != 0 && sink->error == 0) sink->error = errno;
    return rc;
}

// error: the errno of the failed open, which the reason on standard error
// adds; 0 when the system gave none.
[[noreturn]] void refuse_output(const std::string& name, int error = 0) {
    print_refusal("Can not open the output file of %s\n", name.c_str());
    if (error != 0) {
        const std::string why = "Can not open the output file of " + name + ": " + std::strerror(error);
        keep_refusal_reason(why.c_str());
    }
    error_exit(3);
}

}  // namespace

[[noreturn]] void name_too_long(const std::string& name) {
    print_refusal("The file name %s is longer than %d characters\n", name.c_str(), MAX_NAME_LENGTH);
    std::printf("Can not open the output file of %s\n", name.c_str());
    error_exit(3);
}

namespace {

bool ends_with_suffix(const std::string& name, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

}  // namespace

PageFormat page_format(const std::string& name) {
    if (ends_with_suffix(name, ".pdf")) return PageFormat::PDF;
    if (ends_with_suffix(name, ".png")) return PageFormat::PNG;
    return PageFormat::POSTSCRIPT;
}

std::string page_name(const std::string& output_word, int k) {
    if (k == 0) return output_word;
    char number[16];
    std::snprintf(number, sizeof number, "_%03d", k);
    if (page_format(output_word) == PageFormat::POSTSCRIPT) return output_word + number;
    const size_t dot = output_word.size() - 4;  // ".pdf", ".png"
    return output_word.substr(0, dot) + number + output_word.substr(dot);
}

// The page must never take the place of an input: the backup rule would move
// the input aside and leave a PostScript page under its name. Every page's
// name is compared, by the file it names, with every input file.

void check_outputs_apart(const RunOptions& options, const std::string& output_word, int pages) {
    std::vector<const char*> names{options.map_on ? options.positional[0].c_str() : nullptr, options.pdb_file.c_str(),
                                   options.against_pdb_file.c_str(), options.color_file.c_str(),
                                   options.matrix_file.c_str()};
    for (const OptionText& name : options.add_map_files) names.push_back(name.c_str());
    struct Input {
        const char* name;
        struct stat st;
    };
    std::vector<Input> inputs;
    for (const char* name : names) {
        Input in{name, {}};
        if (name != nullptr && stat(name, &in.st) == 0) inputs.push_back(in);
    }
    std::vector<std::string> outputs{output_word};
    for (int k = 1; k < pages; ++k) outputs.push_back(page_name(output_word, k));
    for (const std::string& out : outputs) {
        struct stat o;
        if (stat(out.c_str(), &o) != 0 || !S_ISREG(o.st_mode)) continue;
        for (const Input& in : inputs) {
            if (in.st.st_dev == o.st_dev && in.st.st_ino == o.st_ino) {
                print_refusal("The output file %s is the input file %s, Aborting!!!\n", out.c_str(), in.name);
                error_exit(3);
            }
        }
    }
}

namespace {

// The page on standard output, once take_standard_output_for_page found one.
int page_stream = -1;        // standard output as it was, the page's descriptor
int reports_stream = -1;     // where the reports went before (to give it back)
std::string page_stream_name;

// The null device as standard output discards the page and the reports
// alike: they stay where they were asked to go.
bool is_null_device(const struct stat& st) {
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3;
}

bool names_standard_output(const std::string& name) {
    if (name == "-") return true;
    struct stat page, out;
    return stat(name.c_str(), &page) == 0 && fstat(STDOUT_FILENO, &out) == 0 && page.st_dev == out.st_dev &&
           page.st_ino == out.st_ino && !is_null_device(out);
}

bool standard_output_is_null_device() {
    struct stat out;
    return fstat(STDOUT_FILENO, &out) == 0 && is_null_device(out);
}

// "." for a bare name.
std::string directory_of(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// Gives `from` the name `to` unless `to` names a file already (EEXIST);
// 0 or the errno. A file system without the no-replace rename gets a second
// link and loses the first, which still never replaces a file, though a
// run moving the same file at that moment can see it under both names.
int move_without_replacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    struct stat a, b;
    if (lstat(from.c_str(), &a) == 0 && lstat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        unlink(from.c_str());
    return 0;
}

std::string descriptor_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

[[noreturn]] void refuse_reason(const std::string& name, const std::string& reason) {
    std::printf("Can not open the output file of %s\n", name.c_str());
    keep_refusal_reason(("Can not open the output file of " + name + ": " + reason).c_str());
    error_exit(3);
}

// The first backup name of an existing page that is free now.
std::string first_free_backup(const std::string& name) {
    for (int n = 1;; ++n) {
        std::string backup = name + "." + std::to_string(n);
        if (backup.size() > static_cast<size_t>(MAX_NAME_LENGTH) || !path_exists(backup)) return backup;
    }
}

}  // namespace

void check_page_path(const std::string& name) {
    if (page_stream >= 0 && name == page_stream_name) return;
    if (name.empty() || name.back() == '/') refuse_output(name, EISDIR);
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return;
        if (S_ISDIR(st.st_mode)) refuse_output(name, EISDIR);
        if (!S_ISREG(st.st_mode)) refuse_reason(name, "it is neither a regular file, a pipe nor a character device");
    }
    // The directory must be one this run can search and add a file to.
    const std::string directory = directory_of(name);
    const int dir = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) refuse_output(name, errno);
    close(dir);
    if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) refuse_output(name, errno);
    if (path_exists(name)) {
        const std::string backup = first_free_backup(name);
        if (backup.size() > static_cast<size_t>(MAX_NAME_LENGTH)) name_too_long(backup);
    }
}

void take_standard_output_for_page(const RunOptions& options) {
    const char* word = options.output_word();
    if (word == nullptr || page_stream >= 0 || !names_standard_output(word)) return;
    std::fflush(stdout);
    // Discarded reports stay discarded.
    const bool move_reports = !standard_output_is_null_device();
    const int page = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int reports = move_reports ? fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
    if (page < 0 || (move_reports && (reports < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0))) {
        if (page >= 0) close(page);
        if (reports >= 0) close(reports);
        return;  // the reports stay with the page: a run without descriptors fails soon anyway
    }
    page_stream = page;
    reports_stream = reports;
    page_stream_name = word;
    set_reports_on_standard_error(move_reports);
    if (options.all_ncs) {
        print_refusal("-Q option error, its pages need a file name each; standard output takes one page\n");
        error_exit(2);
    }
}

void give_back_standard_output() {
    if (page_stream < 0) return;
    std::fflush(stdout);
    if (reports_stream >= 0) {
        dup2(reports_stream, STDOUT_FILENO);
        close(reports_stream);
    }
    close(page_stream);
    page_stream = reports_stream = -1;
    page_stream_name.clear();
    set_reports_on_standard_error(false);
}

OutputPage::OutputPage(const std::string& name, Temporary kind) : name_(name) {
    // The destructor of an object whose constructor failed is not called:
    // what the opening did so far is undone here.
    try {
        open_page(kind);
    } catch (...) {
        discard();
        throw;
    }
}

void OutputPage::open_page(Temporary kind) {
    if (page_stream >= 0 && name_ == page_stream_name) {
        sink_.fd = fcntl(page_stream, F_DUPFD_CLOEXEC, 3);
        if (sink_.fd < 0) refuse_output(name_, errno);
        open_stream();
        return;
    }
    if (name_.empty() || name_.back() == '/') refuse_output(name_, EISDIR);
    struct stat st;
    if (stat(name_.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            sink_.fd = open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (sink_.fd < 0) refuse_output(name_, errno);
            open_stream();
            return;
        }
        if (S_ISDIR(st.st_mode)) refuse_output(name_, EISDIR);
        if (!S_ISREG(st.st_mode)) refuse_reason(name_, "it is neither a regular file, a pipe nor a character device");
    }
    open_temporary(directory_of(name_), kind);
    open_stream();
}

// The page's bytes wait in `directory` under no name, or under a hidden one
// a stop knows to remove.
void OutputPage::open_temporary(const std::string& directory, Temporary kind) {
    const auto held = hold_run_files();
    if (kind == Temporary::UNNAMED) {
        // O_PATH keeps the file, and the way to link it, after the writing
        // descriptor is closed; without /proc there is no such way.
        const int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            unnamed_ = open(descriptor_path(fd).c_str(), O_PATH | O_CLOEXEC);
            if (unnamed_ >= 0) {
                sink_.fd = fd;
                place_ = Place::UNNAMED;
                return;
            }
            close(fd);
        }
    }
    static int counter = 0;
    for (int tries = 0; tries < 1000; ++tries) {
        const std::string path =
            directory + "/.talvex-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        sink_.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (sink_.fd >= 0) {
            hidden_ = path;
            note_temporary(hidden_);
            place_ = Place::HIDDEN;
            return;
        }
        if (errno != EEXIST) break;
    }
    const int error = errno;
    if (!scratch_) refuse_output(name_, error);
    print_refusal("Can not make a scratch file for the PostScript page in %s: %s\n", directory.c_str(),
                  std::strerror(error));
    error_exit(3);
}

OutputPage::OutputPage(const Scratch& scratch, Temporary kind) : name_(scratch.page), scratch_(true) {
    try {
        open_temporary(directory_of(scratch.page), kind);
        open_stream();
    } catch (...) {
        discard();
        throw;
    }
}

void OutputPage::open_stream() {
    out_ = fopencookie(&sink_, "w", cookie_io_functions_t{nullptr, sink_write, nullptr, sink_close});
    if (out_ == nullptr) refuse_output(name_, errno != 0 ? errno : ENOMEM);
}

OutputPage::~OutputPage() {
    if (!finished_ || scratch_) discard();
}

OutputPage::Reading OutputPage::reading(int as) const {
    if (place_ == Place::UNNAMED) return {descriptor_path(as), unnamed_};
    return {hidden_, -1};
}

bool OutputPage::rewrite(long offset, const std::string& text) {
    if (place_ == Place::IN_PLACE || out_ == nullptr) return false;
    if (std::fflush(out_) != 0 || sink_.error != 0) return true;  // finish() reports the failure
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = pwrite(sink_.fd, text.data() + done, text.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sink_.error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

int OutputPage::finish() {
    errno = 0;
    const bool written = std::fflush(out_) == 0 && !std::ferror(out_);
    const int flush_errno = errno;
    const bool closed = std::fclose(out_) == 0;
    out_ = nullptr;
    int error = sink_.error;
    if (error == 0 && !(written && closed)) error = flush_errno != 0 ? flush_errno : EIO;
    if (error == 0 && !scratch_ && place_ != Place::IN_PLACE) error = give_name();
    finished_ = error == 0;
    return error;
}

// The closed page gets its name; a file under it is moved aside first, as
// often as one appears there. Everything the steps need is allocated before
// the first of them, so that no failure comes between a move and the link.
int OutputPage::give_name() {
    const std::string source = place_ == Place::UNNAMED ? descriptor_path(unnamed_) : hidden_;
    std::string backup;
    backup.reserve(name_.size() + 16);
    backup_.reserve(backup.capacity());
    moved_.reserve(backup.capacity());
    const auto held = hold_run_files();
    for (int tries = 0; tries < 1000; ++tries) {
        int error = 0;
        if (place_ == Place::UNNAMED)
            error = linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name_.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        else
            error = move_without_replacing(source, name_);
        if (error == 0) {
            if (place_ == Place::HIDDEN) forget_temporary(hidden_);
            hidden_.clear();
            if (unnamed_ >= 0) close(unnamed_);
            unnamed_ = -1;
            moved_.clear();
            return 0;
        }
        if (error != EEXIST) return error;
        move_earlier_aside(backup);
    }
    return EEXIST;
}

// The file under the page's name goes to the first free name.N; nothing
// happens when it went away meanwhile.
void OutputPage::move_earlier_aside(std::string& backup) {
    for (int n = 1;; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, ".%d", n);
        backup.assign(name_).append(number);
        if (backup.size() > static_cast<size_t>(MAX_NAME_LENGTH)) name_too_long(backup);
        const int error = move_without_replacing(name_, backup);
        if (error == EEXIST) continue;
        if (error == 0) {
            moved_.assign(backup);
            if (backup_.empty()) backup_.assign(backup);
        }
        if (error == 0 || error == ENOENT) return;
        const std::string why = "Can not move the existing output file " + name_ + " to " + backup;
        std::printf("%s\n", why.c_str());
        std::printf("Can not open the output file of %s\n", name_.c_str());
        keep_refusal_reason((why + ": " + std::strerror(error)).c_str());
        error_exit(3);
    }
}

void OutputPage::refuse_unwritten(int error) {
    print_refusal("Can not write the output file of %s: %s\n", name_.c_str(), std::strerror(error));
    const std::string moved = moved_;
    const Undone undone = discard();
    if (undone.removed && !scratch_) std::printf("The unfinished output file %s was removed\n", name_.c_str());
    if (undone.restored)
        std::printf("The earlier output file %s was moved back from %s\n", name_.c_str(), moved.c_str());
    error_exit(PAGE_NOT_WRITTEN);
}

OutputPage::Undone OutputPage::discard() {
    if (out_ != nullptr) {
        std::fclose(out_);
        out_ = nullptr;
    } else if (sink_.fd >= 0) {
        close(sink_.fd);
        sink_.fd = -1;
    }
    const auto held = hold_run_files();
    Undone undone;
    if (!hidden_.empty()) {
        undone.removed = unlink(hidden_.c_str()) == 0;
        forget_temporary(hidden_);
        hidden_.clear();
    }
    if (unnamed_ >= 0) {
        close(unnamed_);
        unnamed_ = -1;
        undone.removed = true;
    }
    // A page that could not be linked after the file under its name was
    // moved aside gives that file its name back, if no other took it.
    if (!moved_.empty()) {
        undone.restored = move_without_replacing(moved_, name_) == 0;
        moved_.clear();
    }
    return undone;
}

}  // namespace talvex

#include "control/outputs.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/fatal.h"
#include "core/verbosity.h"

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
    std::vector<const char*> names{options.map_on ? options.positional[0] : nullptr, options.pdb_file,
                                   options.against_pdb_file, options.color_file, options.matrix_file};
    for (const char* name : options.add_map_files) names.push_back(name);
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

OutputPage::OutputPage(const std::string& name) : name_(name) {
    // The destructor of an object whose constructor failed is not called:
    // what the opening did so far is undone here.
    try {
        open_page();
    } catch (...) {
        discard();
        throw;
    }
}

void OutputPage::open_page() {
    struct stat st;
    if (stat(name_.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            sink_.fd = open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (sink_.fd < 0) refuse_output(name_, errno);
            open_stream();
            return;
        }
        if (!S_ISREG(st.st_mode)) refuse_output(name_);  // a directory, socket or block device
    }
    if (path_exists(name_)) {
        std::string backup;
        for (int n = 1;; ++n) {
            backup = name_ + "." + std::to_string(n);
            if (backup.size() > static_cast<size_t>(MAX_NAME_LENGTH)) name_too_long(backup);
            if (!path_exists(backup)) break;
        }
        const std::string why = "Can not move the existing output file " + name_ + " to " + backup + "\n";
        backup_.swap(backup);  // known before the move, so that a failure after it undoes it
        if (std::rename(name_.c_str(), backup_.c_str()) != 0) {
            backup_.clear();
            std::printf("%s", why.c_str());
            std::printf("Can not open the output file of %s\n", name_.c_str());
            keep_refusal_reason(why.c_str());
            error_exit(3);
        }
    }
    // O_EXCL: a file that appeared since the backup is not overwritten either.
    sink_.fd = open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (sink_.fd < 0) refuse_output(name_, errno);
    if (fstat(sink_.fd, &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
        created_ = true;
    }
    open_stream();
}

OutputPage::OutputPage(Scratch scratch) : scratch_(true) {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || dir[0] == '\0') dir = "/tmp";
    // The name is made in place, so that nothing is allocated once the file
    // exists: a failure after this would leave it behind.
    name_ = std::string(dir) + "/talvex-XXXXXX" + scratch.suffix;
    sink_.fd = mkostemps(name_.data(), static_cast<int>(std::strlen(scratch.suffix)), O_CLOEXEC);
    if (sink_.fd < 0) {
        const int error = errno;
        print_refusal("Can not make a scratch file for the PostScript page in %s: %s\n", dir, std::strerror(error));
        error_exit(3);
    }
    struct stat st;
    if (fstat(sink_.fd, &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
        created_ = true;
    }
    try {
        open_stream();
    } catch (...) {
        discard();
        throw;
    }
}

void OutputPage::open_stream() {
    out_ = fopencookie(&sink_, "w", cookie_io_functions_t{nullptr, sink_write, nullptr, sink_close});
    if (out_ == nullptr) refuse_output(name_);
}

OutputPage::~OutputPage() {
    if (!finished_ || scratch_) discard();
}

bool OutputPage::rewrite(long offset, const std::string& text) {
    if (!created_ || out_ == nullptr) return false;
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
    finished_ = error == 0;
    return error;
}

void OutputPage::refuse_unwritten(int error) {
    print_refusal("Can not write the output file of %s: %s\n", name_.c_str(), std::strerror(error));
    const std::string backup = backup_;
    const Undone undone = discard();
    if (undone.removed) std::printf("The unfinished output file %s was removed\n", name_.c_str());
    if (undone.restored)
        std::printf("The earlier output file %s was moved back from %s\n", name_.c_str(), backup.c_str());
    else if (!backup.empty())
        std::printf("The earlier output file %s is kept as %s\n", name_.c_str(), backup.c_str());
    error_exit(PAGE_NOT_WRITTEN);
}

OutputPage::Undone OutputPage::discard() {
    Undone undone;
    if (out_ != nullptr) {
        std::fclose(out_);
        out_ = nullptr;
    } else if (sink_.fd >= 0) {
        close(sink_.fd);
        sink_.fd = -1;
    }
    if (created_) {
        // Only the file this run made: a name taken over since is not ours.
        struct stat st;
        if (lstat(name_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_)
            undone.removed = unlink(name_.c_str()) == 0;
        created_ = false;
    }
    undone.restored = put_back();
    return undone;
}

bool OutputPage::put_back() {
    if (backup_.empty() || path_exists(name_)) return false;
    const bool moved = std::rename(backup_.c_str(), name_.c_str()) == 0;
    if (moved) backup_.clear();
    return moved;
}

}  // namespace talvex

#include "control/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/fatal.h"
#include "core/verbosity.h"

namespace talvex {

namespace {

bool path_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

[[noreturn]] void refuse_output(const std::string& name) {
    std::printf("Can not open the output file of %s\n", name.c_str());
    error_exit(3);
}

}  // namespace

[[noreturn]] void name_too_long(const std::string& name) {
    std::printf("The file name %s is longer than %d characters\n", name.c_str(), MAX_NAME_LENGTH);
    std::printf("Can not open the output file of %s\n", name.c_str());
    error_exit(3);
}

// The page must never take the place of an input: the backup rule would move
// the input aside and leave a PostScript page under its name. Every page's
// name is compared, by the file it names, with every input file.
std::string page_name(const std::string& output_word, int k) {
    if (k == 0) return output_word;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%03d", k);
    return output_word + suffix;
}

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
                std::printf("The output file %s is the input file %s, Aborting!!!\n", out.c_str(), in.name);
                error_exit(3);
            }
        }
    }
}

std::FILE* open_output(const std::string& name) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            std::FILE* out = std::fopen(name.c_str(), "w");
            if (out == nullptr) refuse_output(name);
            return out;
        }
        if (!S_ISREG(st.st_mode)) refuse_output(name);  // a directory, socket or block device
    }
    if (path_exists(name)) {
        std::string backup;
        for (int n = 1;; ++n) {
            backup = name + "." + std::to_string(n);
            if (backup.size() > static_cast<size_t>(MAX_NAME_LENGTH)) name_too_long(backup);
            if (!path_exists(backup)) break;
        }
        if (std::rename(name.c_str(), backup.c_str()) != 0) {
            std::printf("Can not move the existing output file %s to %s\n", name.c_str(), backup.c_str());
            refuse_output(name);
        }
    }
    // O_EXCL: a file that appeared since the backup is not overwritten either.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    std::FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (out == nullptr) {
        if (fd >= 0) close(fd);
        refuse_output(name);
    }
    return out;
}

}  // namespace talvex

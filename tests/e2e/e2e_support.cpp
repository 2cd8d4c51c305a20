#include "e2e/e2e_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace talvex_test {

namespace {

std::string slurp_fd(int fd) {
    std::string s;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}

}  // namespace

RunResult run_talvex(const std::vector<std::string>& args, const std::string& cwd) {
    return run_talvex(args, cwd, RunSetup{});
}

RunResult run_talvex(const std::vector<std::string>& args, const std::string& cwd, const RunSetup& setup) {
    BackgroundRun run(args, cwd, setup);
    return run.wait();
}

BackgroundRun::BackgroundRun(const std::vector<std::string>& args, const std::string& cwd, const RunSetup& setup) {
    int closed_pipe[2] = {-1, -1};
    if (setup.stdout_closed) {
        if (pipe(closed_pipe) != 0) throw std::runtime_error("pipe failed");
        close(closed_pipe[0]);
    }
    char out_tmpl[] = "/tmp/talvex_out_XXXXXX";
    char err_tmpl[] = "/tmp/talvex_err_XXXXXX";
    out_fd_ = mkstemp(out_tmpl);
    err_fd_ = mkstemp(err_tmpl);
    if (out_fd_ < 0 || err_fd_ < 0) throw std::runtime_error("mkstemp failed");
    unlink(out_tmpl);
    unlink(err_tmpl);

    std::vector<std::string> words = setup.wrapper;
    words.push_back(TALVEX_BINARY);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(out_fd_, 1);
        if (!setup.stdout_path.empty()) {
            const int fd = open(setup.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) _exit(127);
            dup2(fd, 1);
        }
        if (setup.stdout_closed) dup2(closed_pipe[1], 1);
        dup2(err_fd_, 2);
        if (setup.file_size_limit >= 0) {
            // A write past the limit fails with EFBIG, as on a full disk:
            // talvex ignores the signal that would end it.
            const rlimit limit{static_cast<rlim_t>(setup.file_size_limit), static_cast<rlim_t>(setup.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        }
        for (const std::string& e : setup.environment) {
            const size_t equals = e.find('=');
            if (equals == std::string::npos || setenv(e.substr(0, equals).c_str(), e.c_str() + equals + 1, 1) != 0)
                _exit(127);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (setup.stdout_closed) close(closed_pipe[1]);
}

BackgroundRun::~BackgroundRun() {
    if (pid_ > 0) wait();
}

RunResult BackgroundRun::wait() {
    RunResult r;
    if (pid_ <= 0) return r;
    int wstatus = 0;
    while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    lseek(out_fd_, 0, SEEK_SET);
    lseek(err_fd_, 0, SEEK_SET);
    r.out = slurp_fd(out_fd_);
    r.err = slurp_fd(err_fd_);
    close(out_fd_);
    close(err_fd_);
    out_fd_ = err_fd_ = -1;
    return r;
}

bool have_program(const std::string& name) {
    return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

std::string data_path(const std::string& name) {
    return std::string(TALVEX_TEST_DATA) + "/" + name;
}

std::string mrc_cube(int n, int start, float s, const std::function<double(double, double, double)>& f) {
    std::string header(1024, '\0');
    auto put_int = [&](int offset, int32_t v) { std::memcpy(&header[offset], &v, 4); };
    auto put_float = [&](int offset, float v) { std::memcpy(&header[offset], &v, 4); };
    for (int a = 0; a < 3; ++a) {
        put_int(4 * a, n);
        put_int(16 + 4 * a, start);
        put_int(28 + 4 * a, n);
        put_float(40 + 4 * a, s * n);
        put_float(52 + 4 * a, 90);
        put_int(64 + 4 * a, a + 1);
    }
    put_int(12, 2);
    std::memcpy(&header[208], "MAP ", 4);
    header[212] = 0x44;
    header[213] = 0x41;
    std::string data;
    data.reserve(static_cast<size_t>(n) * n * n * 4);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const float v = static_cast<float>(f((start + i) * s, (start + j) * s, (start + k) * s));
                data.append(reinterpret_cast<const char*>(&v), 4);
            }
    return header + data;
}

}  // namespace talvex_test

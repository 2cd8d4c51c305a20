#include "support/test_support.h"

#include "core/fatal.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace talvex_test {

TempDir::TempDir() {
    char tmpl[] = "/tmp/talvex_test_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    const std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) {
        // nothing more to do; a stale temp dir is harmless
    }
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string capture_stdout(const std::function<void()>& fn) {
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

bool gs_renders(const std::string& ps_path, std::string* log) {
    const std::string cmd = "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=nullpage '" + ps_path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return false;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    if (log != nullptr) *log = out;
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return ok && out.find("Error") == std::string::npos;
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

int fatal_code(const std::function<void()>& fn, std::string* out) {
    int code = 0;
    *out = capture_stdout([&] {
        try {
            fn();
        } catch (const talvex::ProcessExit& e) {
            code = e.code;
        }
    });
    return code;
}

std::string capture_file(const std::function<void(std::FILE*)>& fn) {
    char* buf = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&buf, &size);
    fn(f);
    std::fclose(f);
    std::string out(buf, size);
    free(buf);
    return out;
}

bool has_bad_number(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        std::string word = text.substr(i, j - i);
        if (!word.empty() && (word[0] == '-' || word[0] == '+')) word.erase(0, 1);
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (word == "nan" || word == "inf" || word == "infinity") return true;
        i = j;
    }
    return false;
}

int count_of(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + needle.size())) ++n;
    return n;
}

std::string gzip_text(const std::string& text) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string packed(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(&packed[0]);
    z.avail_out = static_cast<uInt>(packed.size());
    const int rc = deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    return packed;
}

std::string lines_where(const std::string& text, const std::function<bool(const std::string& line)>& keep) {
    std::string kept;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (keep(line)) kept += line + "\n";
    }
    return kept;
}

std::string without_lines(const std::string& text, const std::vector<std::string>& prefixes) {
    return lines_where(text, [&](const std::string& line) {
        for (const std::string& p : prefixes)
            if (line.compare(0, p.size(), p) == 0) return false;
        return true;
    });
}

std::string part_of_3r0r(const std::string& whole) {
    return lines_where(whole, [](const std::string& line) {
        const bool atom = line.compare(0, 4, "ATOM") == 0 || line.compare(0, 6, "HETATM") == 0;
        const int res_no = atom ? std::atoi(line.substr(22, 4).c_str()) : 0;
        return !atom || (res_no >= 60 && res_no <= 100) || res_no == 300;
    });
}

}  // namespace talvex_test

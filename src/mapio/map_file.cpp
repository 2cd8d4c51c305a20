/*
 * Opens a map file once and reads its content at byte offsets through the one descriptor a MapFile
 * owns. open_map records the name and the format the name tells, then opens and stats the file.
 * For a regular gzip file whose format does not read gzip itself, it swaps that descriptor for the
 * one inflate_map fills, and takes the size from that inflated copy. With no named format, the
 * first 256 content bytes (inflated ones, if so) may pick a stamped format; otherwise the default
 * stays. Moves hand the descriptor over and leave the source at -1, so only one object closes it.
 */
#include "mapio/map_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "mapio/gzip_map.h"
#include "mapio/map_input.h"

namespace talvex {

MapFile::MapFile() : format_(&default_map_format()) {}

MapFile::~MapFile() {
    close();
}

MapFile::MapFile(MapFile&& other) noexcept
    : name_(std::move(other.name_)),
      format_(other.format_),
      opening_(other.opening_),
      why_(std::move(other.why_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, -1)),
      inflated_(other.inflated_) {}

MapFile& MapFile::operator=(MapFile&& other) noexcept {
    if (this != &other) {
        // This object's own descriptor is released before it takes the other's; otherwise it would
        // stay open with nothing left to close it.
        close();
        name_ = std::move(other.name_);
        format_ = other.format_;
        opening_ = other.opening_;
        why_ = std::move(other.why_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, -1);
        inflated_ = other.inflated_;
    }
    return *this;
}

void MapFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

long long MapFile::read_at(void* to, std::size_t n, long long offset) const {
    if (fd_ < 0 || offset < 0) return -1;
    unsigned char* out = static_cast<unsigned char*>(to);
    std::size_t got = 0;
    // pread may return fewer bytes than asked, so the loop goes on. EINTR retries, and 0 means the
    // content ended, so the count can be short: 100 bytes asked at offset 950 of a 1000-byte
    // content give 50.
    while (got < n) {
        const ssize_t r = pread(fd_, out + got, n - got, static_cast<off_t>(offset + static_cast<long long>(got)));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(got);
}

bool MapFile::read_whole_at(void* to, std::size_t n, long long offset) const {
    return read_at(to, n, offset) == static_cast<long long>(n);
}

MapFile open_map(const char* name) {
    MapFile file;
    file.name_ = name != nullptr ? name : "";
    const MapFormat* named = format_from_name(name);
    if (named != nullptr) file.format_ = named;
    // With no name the object stays unopened: NOT_OPENED, size -1, default format.
    if (name == nullptr) return file;
    // Not blocking: a map refused for being no regular file is never opened,
    // and one swapped for a pipe after that test must not hold the run.
    file.fd_ = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file.fd_ < 0) return file;
    struct stat st;
    if (fstat(file.fd_, &st) != 0) {
        file.close();
        return file;
    }
    file.opening_ = MapOpening::READABLE;
    file.size_ = static_cast<long long>(st.st_size);

    unsigned char magic[2] = {0, 0};
    // Only regular files are tested for the two gzip bytes. A format marked reads_gzip gets the
    // compressed bytes as they are, and its reader inflates them itself.
    const bool packed = S_ISREG(st.st_mode) && (named == nullptr || !named->reads_gzip) &&
                        file.read_whole_at(magic, 2, 0) && starts_gzip(magic);
    if (packed) {
        int content = -1;
        file.opening_ = inflate_map(file.fd_, file.size_, named != nullptr && named->code == 'M', named != nullptr,
                                    content, file.why_);
        // The compressed file's descriptor is closed whatever inflating gave. On success the
        // inflated copy takes its place; on failure nothing stays open.
        file.close();
        if (file.opening_ != MapOpening::READABLE) {
            file.size_ = -1;
            return file;
        }
        file.fd_ = content;
        file.inflated_ = true;
        file.size_ = fstat(content, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    }
    if (named == nullptr) {
        unsigned char head[256];
        const long long got = file.read_at(head, sizeof head, 0);
        const MapFormat* stamped = got > 0 ? format_from_content(head, static_cast<std::size_t>(got)) : nullptr;
        if (stamped != nullptr) file.format_ = stamped;
    }
    return file;
}

void print_not_open(const char* format, const char* name) {
    std::printf("Unable to open %s file %s for reading!!!Aborting!!!\n", format, name);
}

}  // namespace talvex

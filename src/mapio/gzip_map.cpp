#include "mapio/gzip_map.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "mapio/map_formats.h"
#include "mapio/mrc_format.h"

namespace talvex {

namespace {

constexpr std::size_t PIECE = std::size_t(1) << 18;

// The machine's memory: no inflated map may take more.
long long memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    long long bytes = 0;
    if (pages <= 0 || page <= 0 || __builtin_mul_overflow(static_cast<long long>(pages), page, &bytes))
        return static_cast<long long>(1) << 62;
    return bytes;
}

// An anonymous file in memory, or failing that an unlinked temporary file.
int anonymous_file() {
#if defined(MFD_CLOEXEC)
    const int fd = memfd_create("talvex-map", MFD_CLOEXEC);
    if (fd >= 0) return fd;
#endif
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/talvex_map_XXXXXX";
    const int tmp = mkstemp(&path[0]);
    if (tmp >= 0) unlink(path.c_str());
    return tmp;
}

bool write_all(int fd, const unsigned char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// The bytes an MRC file of this header takes, header to last value; -1 when
// the header is none that a reader accepts (it stops the inflating: the
// reader then says why), -2 when its box has more values than 63 bits hold.
long long mrc_claim(const unsigned char* head, long long most) {
    MrcLayout L;
    if (parse_mrc_header(head, most, "", L, false) != 0) return -1;
    const long long values = box_values(L.count[0], L.count[1], L.count[2]);
    if (values < 0) return -1;
    long long bits = 0, bytes = 0;
    if (__builtin_mul_overflow(values, static_cast<long long>(mrc_bits_per_value(L.mode)), &bits) ||
        __builtin_add_overflow((bits + 7) / 8, L.data_offset, &bytes))
        return -2;
    return bytes;
}

}  // namespace

bool starts_gzip(const unsigned char* head) {
    return head[0] == 0x1f && head[1] == 0x8b;
}

MapOpening inflate_map(int in, long long packed, bool named_mrc, bool format_known, int& out_fd, std::string& why) {
    long long most = 0;  // what deflate can pack into the file
    if (__builtin_mul_overflow(packed, DEFLATE_MAX_RATIO, &most)) most = static_cast<long long>(1) << 62;
    const long long memory = memory_bytes();

    const int out = anonymous_file();
    if (out < 0) {
        why = "no room to inflate it";
        return MapOpening::TOO_BIG;
    }
    z_stream z{};
    // 16 + MAX_WBITS: a gzip wrapper, not zlib's own.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
        close(out);
        why = "zlib cannot start";
        return MapOpening::TOO_BIG;
    }
    std::vector<unsigned char> src, dst;
    try {
        src.resize(PIECE);
        dst.resize(PIECE);
    } catch (const std::bad_alloc&) {
        inflateEnd(&z);
        close(out);
        why = "no memory to inflate it";
        return MapOpening::TOO_BIG;
    }
    // The content up to its first 1024 bytes, to tell an MRC header by.
    unsigned char head[MRC_HEADER_BYTES];
    long long written = 0;
    // How far to inflate: the MRC header's claim once it is known, else as
    // far as the memory goes.
    long long limit = std::min(most, memory);
    bool claim_known = false;
    bool mrc = named_mrc;
    MapOpening result = MapOpening::READABLE;
    bool ended = false;    // the last member ended
    bool input_done = false;
    long long offset = 0;
    while (result == MapOpening::READABLE && !ended && written < limit) {
        if (z.avail_in == 0 && !input_done) {
            const ssize_t r = pread(in, src.data(), src.size(), static_cast<off_t>(offset));
            if (r < 0) {
                why = std::string("the file cannot be read (") + std::strerror(errno) + ")";
                result = MapOpening::DAMAGED;
                break;
            }
            if (r == 0) input_done = true;
            offset += r;
            z.next_in = src.data();
            z.avail_in = static_cast<unsigned>(r);
        }
        // The header first, on its own: what it claims bounds the rest.
        long long room = std::min<long long>(static_cast<long long>(dst.size()), limit - written);
        if (!claim_known) room = std::min<long long>(room, MRC_HEADER_BYTES - written);
        z.next_out = dst.data();
        z.avail_out = static_cast<unsigned>(room);
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = static_cast<std::size_t>(z.next_out - dst.data());
        if (got > 0) {
            if (written < MRC_HEADER_BYTES) {
                const std::size_t take = std::min<std::size_t>(got, static_cast<std::size_t>(MRC_HEADER_BYTES - written));
                std::memcpy(head + written, dst.data(), take);
            }
            if (!write_all(out, dst.data(), got)) {
                why = "no room to inflate it in memory";
                result = MapOpening::TOO_BIG;
                break;
            }
            written += static_cast<long long>(got);
        }
        if (!claim_known && written >= MRC_HEADER_BYTES) {
            claim_known = true;
            mrc = mrc || (!format_known && std::memcmp(head + 208, "MAP ", 4) == 0);
            if (mrc) {
                const long long claim = mrc_claim(head, most);
                if (claim == -2 || claim > most) {
                    why = "its header claims more values than its " + std::to_string(packed) +
                          " compressed bytes can hold (at most " + std::to_string(most) + " bytes)";
                    result = MapOpening::DAMAGED;
                    break;
                }
                if (claim > memory) {
                    why = "it would take " + std::to_string(claim) + " bytes, more than the " + std::to_string(memory) +
                          " bytes of memory";
                    result = MapOpening::TOO_BIG;
                    break;
                }
                // What follows the values is no part of the map; a header
                // the readers refuse needs nothing after it.
                limit = claim < 0 ? written : std::max(claim, static_cast<long long>(MRC_HEADER_BYTES));
            }
        }
        if (rc == Z_STREAM_END) {
            // Members may follow one another, as cat a.gz b.gz makes them;
            // anything else after a member is left alone, as gzip does.
            unsigned char next[2] = {0, 0};
            const long long at = offset - static_cast<long long>(z.avail_in);
            if (pread(in, next, 2, static_cast<off_t>(at)) == 2 && starts_gzip(next)) {
                inflateReset(&z);
                z.avail_in = 0;
                offset = at;
                input_done = false;
            } else {
                ended = true;
            }
            continue;
        }
        if (rc == Z_MEM_ERROR) {
            why = "no memory to inflate it";
            result = MapOpening::TOO_BIG;
        } else if (rc == Z_BUF_ERROR && input_done && z.avail_in == 0 && written < limit) {
            why = "the compressed data end early (a truncated file)";
            result = MapOpening::DAMAGED;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            why = std::string("the compressed data are damaged (") + (z.msg != nullptr ? z.msg : "no reason given") + ")";
            result = MapOpening::DAMAGED;
        }
    }
    // Inflating stopped at the memory, with no header to say the rest is
    // not needed: more content than this machine can hold.
    if (result == MapOpening::READABLE && !ended && written >= limit && !mrc) {
        why = "it inflates to more than the " + std::to_string(limit) + " bytes " +
              (limit == memory ? "of memory" : "deflate can pack into it");
        result = limit == memory ? MapOpening::TOO_BIG : MapOpening::DAMAGED;
    }
    inflateEnd(&z);
    if (result != MapOpening::READABLE) {
        close(out);
        return result;
    }
    out_fd = out;
    return result;
}

}  // namespace talvex

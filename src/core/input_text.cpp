#include "core/input_text.h"

#include <zlib.h>

#include <cstdio>
#include <new>

namespace talvex {

std::string read_head(std::FILE* in, std::size_t n) {
    std::string bytes(n, '\0');
    const std::size_t got = std::fread(&bytes[0], 1, n, in);
    bytes.resize(got);
    return bytes;
}

void read_rest(std::FILE* in, std::string& bytes) {
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, got);
}

bool has_gzip_magic(const std::string& bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

bool gunzip(const std::string& packed, std::string& text, std::string& why) {
    text.clear();
    z_stream z{};
    // 16 + MAX_WBITS: a gzip wrapper, not zlib's own.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
        why = "zlib cannot start";
        return false;
    }
    const unsigned char* base = reinterpret_cast<const unsigned char*>(packed.data());
    const std::size_t size = packed.size();
    std::size_t fed = 0;  // bytes handed to zlib so far
    char out[1 << 16];
    bool ok = true;
    try {
        while (true) {
            // zlib counts in unsigned int: a very large input goes in pieces.
            if (z.avail_in == 0 && fed < size) {
                const std::size_t piece = size - fed < (1u << 30) ? size - fed : (1u << 30);
                z.next_in = const_cast<unsigned char*>(base + fed);
                z.avail_in = static_cast<unsigned>(piece);
                fed += piece;
            }
            z.next_out = reinterpret_cast<unsigned char*>(out);
            z.avail_out = sizeof out;
            const int rc = inflate(&z, Z_NO_FLUSH);
            text.append(out, sizeof out - z.avail_out);
            if (rc == Z_STREAM_END) {
                // Members may follow one another (as cat a.gz b.gz makes);
                // anything else after a member is left alone, as gzip does.
                const std::size_t unread = fed - z.avail_in;
                if (size - unread < 2 || base[unread] != 0x1f || base[unread + 1] != 0x8b) break;
                inflateReset(&z);
                continue;
            }
            if (rc == Z_MEM_ERROR) throw std::bad_alloc();
            if (rc == Z_BUF_ERROR && z.avail_in == 0 && fed == size) {
                why = "the compressed data end early (a truncated file)";
                ok = false;
                break;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                why = z.msg != nullptr ? z.msg : "damaged compressed data";
                ok = false;
                break;
            }
        }
    } catch (...) {
        inflateEnd(&z);
        throw;
    }
    inflateEnd(&z);
    return ok;
}

bool whole_text(std::FILE* in, std::string head, std::string& text, std::string& why) {
    read_rest(in, head);
    if (!has_gzip_magic(head)) {
        text = std::move(head);
        return true;
    }
    return gunzip(head, text, why);
}

std::FILE* open_text_stream(const std::string& text) {
    // fmemopen refuses a buffer of no bytes; /dev/null reads as empty.
    std::FILE* f = text.empty() ? std::fopen("/dev/null", "r")
                                : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (f == nullptr) throw std::bad_alloc();
    return f;
}

}  // namespace talvex

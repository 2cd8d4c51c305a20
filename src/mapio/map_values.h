// The density values of a map as the sampling reads them: nx * ny * nz
// 32-bit floats, x fastest, as every map format stores them (integer modes
// convert exactly). A file of floats already laid out that way (an MRC file
// of mode 2 in this machine's byte order, columns along x, rows along y) is
// sampled where it lies, its bytes mapped read-only; any other is decoded
// into one buffer of its own.
//
// A mapped file can shrink under the run (another program truncates it); a
// read of a page it no longer has raises SIGBUS. Every read of the values
// goes through guarded_reads, which turns that signal into a failed read
// instead of the end of the process.
#pragma once

#include <cstddef>

#include "mapio/huge_buffer.h"

namespace talvex {

class MapValues {
public:
    MapValues() = default;
    // n decoded values.
    MapValues(HugeArray<float> values, std::size_t n);
    // n values at byte offset of the file open as fd, mapped read-only; an
    // empty record when the file cannot be mapped (the caller decodes it).
    static MapValues map_file(int fd, long long offset, std::size_t n);

    MapValues(MapValues&& other) noexcept;
    MapValues& operator=(MapValues&& other) noexcept;
    MapValues(const MapValues&) = delete;
    MapValues& operator=(const MapValues&) = delete;
    ~MapValues();

    const float* data() const { return values_; }
    std::size_t size() const { return n_; }
    bool empty() const { return values_ == nullptr; }
    // The values are the file's own bytes.
    bool mapped() const { return mapping_ != nullptr; }

private:
    void release();

    HugeArray<float> owned_;
    void* mapping_ = nullptr;  // the whole mapping, from the start of the file
    std::size_t mapping_bytes_ = 0;
    const float* values_ = nullptr;
    std::size_t n_ = 0;
};

// Runs read(arg) and returns true, or returns false as soon as it touches a
// page of a mapped map file that the file no longer holds. What read does
// between its start and such a page is lost: it must keep its findings in
// objects of the caller and hold nothing that needs a destructor. Any thread
// may call it, and calls may nest.
bool guarded_reads(void (*read)(void* arg), void* arg);

template <class F>
bool guarded_reads(F& read) {
    return guarded_reads([](void* f) { (*static_cast<F*>(f))(); }, &read);
}

}  // namespace talvex

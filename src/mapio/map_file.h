// A map file as every reader reads it: opened once, by its name, and read
// at byte offsets through that one descriptor. A gzip-compressed map (as
// EMDB ships them, emd_NNNN.map.gz) is inflated when it is opened, into an
// anonymous file in memory that the object keeps in place of the file, so
// that its content is told and read as that of the plain file.
#pragma once

#include <cstddef>
#include <string>

namespace talvex {

struct MapFormat;

// What open_map made of a map file.
enum class MapOpening {
    READABLE,    // its content can be read: the file's own bytes, or their inflated copy
    NOT_OPENED,  // the file cannot be opened: its format's reader says so in its own words
    DAMAGED,     // a gzip stream that is damaged or ends early (why())
    TOO_BIG,     // a gzip stream whose content claims or holds more than the compressed
                 // file or the memory can (why())
};

class MapFile {
public:
    MapFile();
    ~MapFile();
    MapFile(MapFile&& other) noexcept;
    MapFile& operator=(MapFile&& other) noexcept;
    MapFile(const MapFile&) = delete;
    MapFile& operator=(const MapFile&) = delete;

    // The name the file was given by, for every message about it.
    const char* name() const { return name_.c_str(); }
    // The format its name tells, else the one its content tells.
    const MapFormat& format() const { return *format_; }
    MapOpening opening() const { return opening_; }
    // Why a gzip stream cannot be read.
    const std::string& why() const { return why_; }
    bool is_open() const { return fd_ >= 0; }
    // The descriptor the content is read through, or -1.
    int descriptor() const { return fd_; }
    // Bytes of the content (inflated, for a gzip stream inflated), -1 when
    // nothing is open.
    long long size() const { return size_; }
    // The content is the inflated copy of a gzip stream.
    bool inflated() const { return inflated_; }

    // Up to n bytes from offset: fewer only where the content ends; -1 when
    // it cannot be read.
    long long read_at(void* to, std::size_t n, long long offset) const;
    // Exactly n bytes from offset, or false.
    bool read_whole_at(void* to, std::size_t n, long long offset) const;

private:
    friend MapFile open_map(const char* name);
    void close();

    std::string name_;
    const MapFormat* format_;
    MapOpening opening_ = MapOpening::NOT_OPENED;
    std::string why_;
    int fd_ = -1;
    long long size_ = -1;
    bool inflated_ = false;
};

// Opens the map file name (nullptr: no file) and tells its format: from the
// name, else by the content's own stamp, else X-PLOR. The content of a gzip
// file is inflated here, unless its format reads gzip streams itself; how
// far it is inflated is bounded by what deflate can pack into the file, by
// the box an MRC header claims and by the machine's memory.
MapFile open_map(const char* name);

// The message of a map file a reader finds unopened, named by its format
// ("MRC", "XPLOR", "RAW").
void print_not_open(const char* format, const char* name);

}  // namespace talvex

// Maps as EMDB ships them, gzip-compressed (emd_NNNN.map.gz): the file is
// inflated into an anonymous file in memory, which every format's reader
// then opens in place of the name, so that the content is told and read as
// that of the plain file. (A name that says ".cif" is the compressed RAW
// format, which reads its gzip stream itself.)
#pragma once

#include <string>

namespace talvex {

// The inflated copy of one map file, kept while the map is read: the
// readers open it through map_path. Gone, with its memory, when this goes
// (values mapped from it stay readable).
class InflatedMap {
public:
    InflatedMap() = default;
    ~InflatedMap();
    InflatedMap(const InflatedMap&) = delete;
    InflatedMap& operator=(const InflatedMap&) = delete;

    bool active() const { return fd_ >= 0; }

private:
    friend int inflate_map(const char*, char, InflatedMap&, std::string&);
    int fd_ = -1;
    std::string name_;
};

// What inflate_map found.
enum InflateResult {
    NOT_COMPRESSED = 0,  // no gzip file (or one the format reads itself): read the file as it is
    INFLATED = 1,        // the content is kept in the InflatedMap
    INFLATE_DAMAGED = 2, // the compressed stream is damaged or cut short
    INFLATE_TOO_BIG = 3, // the content claims or holds more than the compressed file or the memory can
};

// Inflates the map file name when it starts with the gzip magic bytes and
// its format (the code letter told from the name, or 0) is not the
// compressed RAW one. The content is inflated only as far as needed: an MRC
// header's box (checked, before anything is inflated beyond the header,
// against what deflate can pack into the compressed size and against the
// machine's memory) or, for the other formats, the whole stream up to the
// memory. why holds the reason of a refusal.
int inflate_map(const char* name, char format, InflatedMap& keep, std::string& why);

// The path the map readers open for the file name: its inflated copy while
// an InflatedMap keeps one, otherwise the name itself.
const char* map_path(const char* name);

}  // namespace talvex

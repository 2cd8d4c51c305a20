// Inflating a gzip-compressed map into an anonymous file in memory, for
// open_map: the readers then read the content as that of the plain file.
#pragma once

#include <string>

#include "mapio/map_file.h"

namespace talvex {

// The two bytes every gzip member starts with.
bool starts_gzip(const unsigned char* head);

// Inflates the gzip stream of the file open as in (packed bytes long) into
// an anonymous file in memory, out (READABLE), or says why it cannot
// (DAMAGED, TOO_BIG, why). The content is inflated only as far as needed:
// an MRC header's box (an MRC file: mrc true, or the format unknown and the
// content carrying the MRC stamp; checked, before anything is inflated
// beyond the header, against what deflate can pack into the compressed size
// and against the machine's memory) or, for the other formats, the whole
// stream up to the memory.
MapOpening inflate_map(int in, long long packed, bool mrc, bool format_known, int& out, std::string& why);

}  // namespace talvex

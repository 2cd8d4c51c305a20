// The bytes of an input file for the readers that look at its start before
// they choose how to read it, and that parse a whole document at once: a
// model or a matrix file may be a PDB file, an mmCIF file or an ncs.def, and
// any of them may come gzip-compressed, as the archives ship them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace talvex {

// Enough of a file's start to tell its layout: the first line that decides
// lies well within it.
constexpr std::size_t INPUT_HEAD_BYTES = 64 * 1024;

// Up to n bytes from where the stream stands.
std::string read_head(std::FILE* in, std::size_t n);

// Appends the rest of the stream. Throws std::bad_alloc when it does not fit
// in memory.
void read_rest(std::FILE* in, std::string& bytes);

// The two bytes every gzip member starts with.
bool has_gzip_magic(const std::string& bytes);

// The inflated content of one or more gzip members in a row. False, with the
// reason in why, for a stream that is damaged or ends early. Throws
// std::bad_alloc when the content does not fit in memory.
bool gunzip(const std::string& packed, std::string& text, std::string& why);

// The whole of a stream whose first bytes are already in head, inflated when
// it is gzip-compressed: the text a reader parses. False, with why, for a
// damaged gzip stream.
bool whole_text(std::FILE* in, std::string head, std::string& text, std::string& why);

// A stream that reads text (kept alive by the caller), for the readers that
// take one; an empty text gives an empty stream. Throws std::bad_alloc when
// no stream can be made.
std::FILE* open_text_stream(const std::string& text);

}  // namespace talvex

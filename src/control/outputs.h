// The pages of a run: their names never take an input's place, and an
// existing file is moved aside, never overwritten.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "core/run_options.h"

namespace talvex {

// What a page is written as, by the end of its name: .pdf and .png (in any
// case) are made from the PostScript page by ghostscript; every other name
// is the PostScript page itself.
enum class PageFormat { POSTSCRIPT, PDF, PNG };
PageFormat page_format(const std::string& name);

// The name of page k of a -Q run: "<word>_NNN", the number before the
// suffix of a .pdf or .png name ("out_001.pdf"); page 0 is the word itself.
std::string page_name(const std::string& output_word, int k);

// Ends the run: a page name (or its backup name) longer than the limit.
[[noreturn]] void name_too_long(const std::string& name);

// Refuses a run whose page names (pages 0 to pages - 1) name an input file.
void check_outputs_apart(const RunOptions& options, const std::string& output_word, int pages);

// A page being written. Opening it follows the backup rule: an existing file
// of that name is first moved to the first free name.N, and the page is
// created new; nothing is ever overwritten. A character device or a pipe
// (/dev/stdout, /dev/null, a fifo) is written to as it is: moving it aside
// would take it away from everything else on the machine.
//
// A full disk, a quota or a share that went away must not leave a truncated
// page where the user expects a finished one, nor the previous page under
// another name: the stream keeps the system's reason for the first write
// that failed, and a page that was not finished, whatever ended the run, is
// removed and the file moved aside for it goes back under its name.
class OutputPage {
public:
    // Refuses a name that cannot be opened (code 3).
    explicit OutputPage(const std::string& name);

    // A scratch page: a new file of a name of its own in $TMPDIR (or /tmp)
    // ending in `suffix`, removed whatever ends the run, finished or not.
    struct Scratch {
        const char* suffix;
    };
    explicit OutputPage(Scratch scratch);
    ~OutputPage();
    OutputPage(const OutputPage&) = delete;
    OutputPage& operator=(const OutputPage&) = delete;

    std::FILE* stream() const { return out_; }
    const std::string& name() const { return name_; }
    // Where the backup rule moved the earlier file; empty when it moved none.
    const std::string& backup() const { return backup_; }

    // Writes `text` over the page's bytes from `offset` on, once what the
    // stream holds is written out: the header's room for what is known only
    // at the end. False, with nothing written, when the page cannot be
    // written over (a pipe or a device); a write that fails is the page's
    // failure, which finish() reports.
    bool rewrite(long offset, const std::string& text);

    // Writes out what the stream holds and closes it: 0 when every byte
    // reached the file and the close succeeded, otherwise the errno of the
    // first failure. The page is kept only after 0.
    int finish();

    // A page whose writing failed: the message naming it and the reason
    // (error number `error`), the unfinished page removed and the earlier
    // file put back, then error code 74.
    [[noreturn]] void refuse_unwritten(int error);

    // What the stream's writes need: the descriptor and the first failure.
    struct Sink {
        int fd = -1;
        int error = 0;
    };

private:
    // Takes an unfinished page away; tells what it did.
    struct Undone {
        bool removed = false;
        bool restored = false;
    };
    Undone discard();
    // Moves the earlier file back under the page's name if the name is free.
    bool put_back();
    void open_page();
    void open_stream();

    std::string name_;
    std::string backup_;
    bool created_ = false;  // a regular file this run made, removable
    bool scratch_ = false;  // removed even when finished
    dev_t device_ = 0;
    ino_t inode_ = 0;
    Sink sink_;
    std::FILE* out_ = nullptr;
    bool finished_ = false;
};

}  // namespace talvex

// The pages of a run: their names never take an input's place, an existing
// file is moved aside, never overwritten, and a page appears whole or not at
// all.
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

// Before any input is read: refuses (code 3, with the system's reason) a
// page name that no run could write, a directory, or one in a directory that
// cannot be searched or written, and an existing page whose backup name
// would be too long. Pipes and devices pass.
void check_page_path(const std::string& name);

// A page on standard output ("-", /dev/stdout, or any name of the file
// standard output is): the page takes standard output's descriptor and the
// reports go to standard error, so that the stream is nothing but the page.
// Called before anything is printed; -Q, which writes several pages, is
// refused with it.
void take_standard_output_for_page(const RunOptions& options);
// The end of the run: standard output back where it was, for callers that
// run whole command lines in one process.
void give_back_standard_output();

// A page being written. Its bytes go into a temporary file in the page's
// own directory, unnamed (O_TMPFILE) where the file system allows it, else
// under a hidden name of its own; only once every byte is written and the
// file closed does it get its name. The backup rule holds then: an existing
// file of that name goes to the first free name.N, and neither that move nor
// the one giving the page its name ever replaces a file: a name that another
// run took meanwhile is moved aside in turn, so every page of any number of
// runs on one name ends under some name. Until then the name holds what it
// held, whatever ends the run, a signal or SIGKILL included.
//
// A character device or a pipe (/dev/stdout, /dev/null, a fifo) is written
// to as it is: moving it aside would take it away from everything else on
// the machine.
class OutputPage {
public:
    // How a page waits for its name: an unnamed file where the file system
    // allows it, else a hidden one, which a run killed outright leaves
    // behind (.talvex-<pid>-<n>).
    enum class Temporary { UNNAMED, HIDDEN };

    // Refuses a name that cannot be written (code 3).
    explicit OutputPage(const std::string& name, Temporary kind = Temporary::UNNAMED);

    // A scratch page: a temporary file beside the page `page`, never named,
    // removed whatever ends the run, finished or not. Errors name the page.
    struct Scratch {
        std::string page;
    };
    explicit OutputPage(const Scratch& scratch, Temporary kind = Temporary::UNNAMED);
    ~OutputPage();
    OutputPage(const OutputPage&) = delete;
    OutputPage& operator=(const OutputPage&) = delete;

    std::FILE* stream() const { return out_; }
    const std::string& name() const { return name_; }
    // Where the backup rule moved the earlier file; empty when it moved none.
    const std::string& backup() const { return backup_; }

    // A finished scratch page as another program opens it: by `path`, once
    // `descriptor` (when not -1) is that program's descriptor `as`.
    struct Reading {
        std::string path;
        int descriptor = -1;
    };
    Reading reading(int as) const;

    // Writes `text` over the page's bytes from `offset` on, once what the
    // stream holds is written out: the header's room for what is known only
    // at the end. False, with nothing written, when the page cannot be
    // written over (a pipe or a device); a write that fails is the page's
    // failure, which finish() reports.
    bool rewrite(long offset, const std::string& text);

    // Writes out what the stream holds, closes it and gives the page its
    // name: 0 when every byte reached the file, the close succeeded and the
    // page has its name, otherwise the errno of the first failure. An earlier
    // file that cannot be moved aside is refused (code 3).
    int finish();

    // A page whose writing failed: the message naming it and the reason
    // (error number `error`), the unfinished page removed (and a file that
    // naming it had moved aside put back), then error code 74.
    [[noreturn]] void refuse_unwritten(int error);

    // What the stream's writes need: the descriptor and the first failure.
    struct Sink {
        int fd = -1;
        int error = 0;
    };

private:
    void open_page(Temporary kind);
    void open_temporary(const std::string& directory, Temporary kind);
    void open_stream();
    int give_name();
    void move_earlier_aside(std::string& backup);
    // Takes an unfinished page away; tells what it did.
    struct Undone {
        bool removed = false;
        bool restored = false;
    };
    Undone discard();

    enum class Place { IN_PLACE, UNNAMED, HIDDEN };
    std::string name_;
    std::string backup_;
    Place place_ = Place::IN_PLACE;
    std::string moved_;   // the file last moved from the page's name while it is unnamed
    std::string hidden_;  // the hidden temporary's path, while it has one
    int unnamed_ = -1;    // an O_PATH descriptor of the unnamed temporary
    bool scratch_ = false;
    Sink sink_;
    std::FILE* out_ = nullptr;
    bool finished_ = false;
};

}  // namespace talvex

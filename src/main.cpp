#include <csignal>

#include "control/main_sequence.h"
#include "control/stop_signals.h"

int main(int argc, char** argv) {
    // A reader of standard output that goes away (talvex -v 2 ... | head)
    // must not kill the run halfway through a page: the writes fail instead,
    // the page is finished, and the end of the run tells the failure. A page
    // whose own reader went away fails its write (EPIPE), as one cut short
    // by the file size limit does (EFBIG): code 74.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    talvex::watch_stop_signals();
    return talvex::run_talvex(argc, argv);
}

#include <csignal>

#include "control/main_sequence.h"

int main(int argc, char** argv) {
    // A reader of standard output that goes away (talvex -v 2 ... | head)
    // must not kill the run halfway through a page: the writes fail instead,
    // the page is finished, and the end of the run tells the failure.
    std::signal(SIGPIPE, SIG_IGN);
    return talvex::run_talvex(argc, argv);
}

#include "control/main_sequence.h"

int main(int argc, char** argv) {
    return talvex::run_talvex(argc, argv);
}

/*
 * Hands control to run, which ends the process itself.
 */
#include "lib.h"

int main() {
    sorumika::run();
}

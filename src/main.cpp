#include "lib.h"

int main(int argc, char** argv) { return sorumika::run(argc, argv); }

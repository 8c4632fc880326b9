#include "lib.h"
namespace sorumika {
int run(int, char**) { return 0; }
}  // namespace sorumika

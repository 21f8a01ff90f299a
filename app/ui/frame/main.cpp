#include "TrovastApp.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitized builds (tests): the font configuration library's caches, which
// it never frees, are not the program's leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

int main(int argc, char** argv) { return TrovastMain(argc, argv); }

#pragma once
// Include in exactly one file of a Qt test program. Under LeakSanitizer: the
// font configuration library keeps caches that it frees at no point; they are
// not the program's leaks.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

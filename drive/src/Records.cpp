// The records are header-only; this unit checks that the header stands alone
// inside the library that exports it.
#include <bnrecords/Toc.h>

// The one file of this test program that carries the leak suppressions.
#include "LeakSuppressions.h"

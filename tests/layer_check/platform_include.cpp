// A program source that names the platform layer: the program's check refuses it.
#include "runtime/containers/bit_count.h"
#include "runtime/platform/machine.h"

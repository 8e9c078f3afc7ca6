// A source whose includes are all named from the top of the tree: the layer check accepts it.
#include <cstdint>

#include "runtime/io/stream.h"

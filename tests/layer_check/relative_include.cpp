// A source that names a header relative to itself: the layer check refuses it.
#include "runtime/strings/string_value.h"
#include "../io/stream.h"

// A source that names a header relative to itself: the layer check refuses it.
#include "runtime/core/strings/string_value.h"
#include "../io/stream.h"

// A source that names a header beside it: the layer check refuses it.
#include "stream.h"

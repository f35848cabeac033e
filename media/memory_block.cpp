#include "media/files.h"

// The platform never hands out a memory view, so there is nothing to free;
// a block the caller owns must not be touched.
void memory_block_free(void*) {}

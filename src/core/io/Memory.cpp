#include "core/io/Memory.h"

#include <malloc.h>

namespace platform {

void keepFreedMemory()
{
    // Blocks up to 64 MB come from the heap and stay there when freed, up to 256 MB of them.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

} // namespace platform

#pragma once

namespace platform {

// Asks the C library to keep freed memory for reuse instead of handing every large block back
// to the system at once. Each frame or picture the program handles is a few hundred kilobytes,
// which the allocator would otherwise map and unmap afresh each time; touching fresh pages costs
// more than the picture work itself on a virtual machine. Call once at start.
void keepFreedMemory();

} // namespace platform

#pragma once

namespace platform {

// Shows the busy pointer for its lifetime, so the normal pointer returns on every way out of a
// long operation. Nests: an inner one does not restore the pointer early.
class BusyPointer
{
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;
};

} // namespace platform

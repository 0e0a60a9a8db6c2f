// A device on the machine's port bus.
#pragma once
#include "pc/types.h"

namespace machine {

// One read and one write handler per device; each switches on the port's
// offset from the device's base.
struct PortDevice {
    virtual ~PortDevice() = default;
    virtual u8 read(u16 port) = 0;
    virtual void write(u16 port, u8 value) = 0;
};

}  // namespace machine

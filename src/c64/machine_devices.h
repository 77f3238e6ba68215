// MachineDevices: the chips behind the VIC-II and CIA pages while the
// processor runs in machine mode.
//
// In machine mode (Cpu6510::runMachine) every data read and write of
// $D000-$D3FF (VIC-II), $DC00-$DCFF (CIA 1) and $DD00-$DDFF (CIA 2), while
// the banking maps the I/O area in, goes to the engine's devices instead of
// the I/O image. `cycle` is the processor's cycle count of the bus cycle in
// which the access happens (see Cpu6510::cycles()). A read-modify-write
// instruction reads, writes the unmodified value back and then writes the
// result, as the NMOS chip does (so INC $D019 acknowledges the VIC).
//
// The devices may call Cpu6510::setIrqLine, setNmiLine and stopAt from inside
// an access; the processor looks at them at its next instruction boundary.
// The PSID routine calls (Cpu6510::runRoutine) never reach the devices.
#pragma once

#include <cstdint>

namespace resonote {

class MachineDevices {
public:
    virtual ~MachineDevices() = default;
    virtual std::uint8_t read(std::uint16_t address, std::uint64_t cycle) = 0;
    virtual void write(std::uint16_t address, std::uint8_t value, std::uint64_t cycle) = 0;
};

}  // namespace resonote

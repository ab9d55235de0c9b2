// The live position job of receiver mode.
#pragma once

#include "app/run.hpp"
#include "device/packet_link.hpp"

namespace app {

// Streams the identified receiver's fixes to the outputs of the options
// until the run is stopped; ends the run (by the signal that stopped it, or
// with the error).
[[noreturn]] void live_mode(Run& r, device::PacketLink& line);

}  // namespace app

// SPDX-License-Identifier: MIT
// A format that reaches into another format and into the protocol.
#include "formats/native/reader.hpp"
#include "formats/reader.hpp"
#include "protocol/link.hpp"

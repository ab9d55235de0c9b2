// SPDX-License-Identifier: MIT
// A receiver session in-process: the program's port, serial link, packet
// layer and grammar on one side of a pseudo-terminal, the test as the device on the
// other.
#pragma once

#include "capture.hpp"
#include "../serial/pty_line.hpp"
#include "download/packet_grammar.hpp"
#include "process.hpp"
#include "protocol/capabilities.hpp"
#include "protocol/link.hpp"
#include "serial/port.hpp"
#include "serial/serial_link.hpp"

namespace testsupport {

struct Session {
    TempDir dir;
    PtyLine line;
    Capture err;
    core::Reporter rep{err.f};
    serial::TransferLog log{true, dir.file("logfile.txt")};
    serial::Port port{rep, log, line.path().c_str()};
    protocol::Capabilities caps;
    protocol::ProductData product;
    serial::SerialLink serial_link{port, rep};
    protocol::Link link{serial_link, caps, product, rep};
    download::PacketGrammar grammar{link, log};

    Session() {
        port.set_rx_timeout_ms(100);
        serial_link.set_ack_timeout_ms(100);
    }

    // A receiver that has announced L001 and A010.
    void l001_a010() {
        caps.link_protocol = 1;
        caps.command_protocol = 0;
    }
    std::string log_text() {
        log.flush();
        return dir.read("logfile.txt");
    }
};

}  // namespace testsupport

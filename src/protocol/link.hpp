// The packet layer over the frame: packets named by VM_PKTID_ tokens, the
// acknowledgement of every received packet, the rejection of bad frames,
// sending with acknowledgement, and the command sender.
//
// Receiving, acknowledging and waiting for an acknowledgement all run
// through the packet-stream grammar, which lives in velmor_download above
// this library. The Link reaches it through the SentenceParser interface
// that the grammar implements, so the libraries stay free of cycles:
// serial (bytes, frames) <- protocol (packets, maps, queries) <- download.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/messages.hpp"
#include "protocol/capabilities.hpp"
#include "serial/frame.hpp"
#include "serial/port.hpp"

namespace protocol {

// One sentence of the packet-stream grammar per call.
class SentenceParser {
public:
    virtual ~SentenceParser() = default;
    // 0 when a sentence was recognised, 1 when the product data was refused.
    // With `silence_ok`, an input that ends before the first packet of the
    // sentence returns -1 instead of being a parse error (identification:
    // a receiver that does not answer at all).
    virtual int parse_sentence(bool silence_ok = false) = 0;
};

// Written by the grammar's ACK and NAK sentences, read by send_packet_acked.
struct AckState {
    int last_kind = -1;          // 6 ACK, 21 NAK, 0 cleared before a wait
    std::uint8_t acked_id = 0;   // first data byte of the last ACK or NAK
    bool awaiting = true;        // silences the no-response warning
};

struct Position {
    double lat = 0;  // degrees, WGS 84
    double lon = 0;
};

// Result cells of the device queries, written by the grammar's actions.
struct DeviceCells {
    std::int64_t device_time = -1;  // seconds since 1970 UTC; -1 none
    std::optional<Position> position;
};

class Link {
public:
    Link(serial::Port& port, Capabilities& caps, ProductData& product, core::Reporter& rep)
        : port_(port), caps_(caps), product_(product), rep_(rep) {}

    void set_parser(SentenceParser* p) { parser_ = p; }

    // The token source of the grammar: the next good packet's token with its
    // data in `out`, acknowledged unless it is an ACK or NAK itself; 0 for
    // end of input (silence where a frame should start, or too many bad
    // frames).
    int read_packet(serial::Packet& out);

    void send_packet(int token, std::span<const std::uint8_t> data);
    // 0 once the receiver acknowledged the packet; fatal "record not
    // acknowledged" after five waits. -1 only with `silence_ok`, when the
    // receiver sent nothing at all.
    int send_packet_acked(int token, std::span<const std::uint8_t> data, bool silence_ok = false);
    // Power-off goes out unacknowledged, every other command acknowledged.
    int send_command(int command);

    serial::Port& port() { return port_; }
    Capabilities& caps() { return caps_; }
    ProductData& product() { return product_; }
    core::Reporter& reporter() { return rep_; }
    SentenceParser& parser();

    AckState ack;
    DeviceCells cells;
    int comm_errors = 0;  // rejected frames in this run

private:
    void acknowledge(std::uint8_t device_id);
    void reject();

    serial::Port& port_;
    Capabilities& caps_;
    ProductData& product_;
    core::Reporter& rep_;
    SentenceParser* parser_ = nullptr;
    serial::Frame frame_;
};

}  // namespace protocol

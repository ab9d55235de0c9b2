// SPDX-License-Identifier: MIT
#include "serial/serial_link.hpp"

#include <algorithm>

namespace serial {

namespace {

bool same_packet(const device::Packet& a, const device::Packet& b) {
    return a.length == b.length && std::equal(a.data.begin(), a.data.begin() + a.length, b.data.begin());
}

}  // namespace

void SerialLink::acknowledge(std::uint8_t id) {
    const std::uint8_t data[2] = {id, 0};
    send_frame(port_, ACK_ID, data);
}

void SerialLink::reject(std::uint8_t id) {
    const std::uint8_t data[2] = {id, 0};
    send_frame(port_, NAK_ID, data);
}

bool SerialLink::is_resend(const Frame& f) const {
    return have_last_ && f.id == last_id_ && same_packet(f.packet, last_) &&
           Clock::now() - last_ack_ >= std::chrono::milliseconds(resend_gap_ms);
}

SerialLink::Step SerialLink::step(Clock::time_point deadline, std::uint8_t& acked_id) {
    for (;;) {
        reader_.read(frame_, deadline);
        if (frame_.status == FrameStatus::good) {
            valid_frame_at_ = port_.bytes_read();
        } else if (port_.bytes_read() - valid_frame_at_ > max_bytes_without_frame) {
            // Frame starts without end keep the reader from ever timing out.
            rep_.fatal(core::MSG_TEXT, core::format("more than %ld bytes from the receiver without a valid packet",
                                                    max_bytes_without_frame));
        }
        if (frame_.status == FrameStatus::none) return Step::none;
        if (frame_.status == FrameStatus::broken) {
            // One NAK per broken frame the receiver sent: a frame cut where
            // another seems to start is left to that one, so that noise
            // which looks like a frame start does not bring a second resend.
            if (frame_.cut_by_start) continue;
            if (comm_errors_ > 9) {
                rep_.note(core::MSG_TEXT,
                            "Too many serial communication errors. Check cable, connections, drivers etc.");
                return Step::failed;
            }
            ++comm_errors_;
            reject(frame_.id);
            continue;
        }
        if (frame_.id == ACK_ID || frame_.id == NAK_ID) {
            // A packet too short to name one names none.
            acked_id = frame_.packet.length > 0 ? frame_.packet.data[0] : 0;
            return frame_.id == ACK_ID ? Step::ack : Step::nak;
        }
        // Answer first: the receiver waits for it, and a packet the grammar
        // refuses later has still arrived intact.
        bool resend = is_resend(frame_);
        acknowledge(frame_.id);
        last_ack_ = Clock::now();
        if (resend) continue;
        have_last_ = true;
        last_id_ = frame_.id;
        last_ = frame_.packet;
        kept_.push_back({frame_.id, frame_.packet});
        return Step::packet;
    }
}

bool SerialLink::send(std::uint16_t id, std::span<const std::uint8_t> data) {
    return send_until(id, data, Clock::time_point::max());
}

bool SerialLink::send_within(std::uint16_t id, std::span<const std::uint8_t> data, int ms) {
    return send_until(id, data, Clock::now() + std::chrono::milliseconds(ms));
}

bool SerialLink::send_until(std::uint16_t id, std::span<const std::uint8_t> data, Clock::time_point limit) {
    auto dev = static_cast<std::uint8_t>(id);
    send_frame(port_, dev, data);
    int silences = 0, naks = 0, waits = 0;
    auto ack_wait = [&] { return std::min(limit, Clock::now() + std::chrono::milliseconds(ack_timeout_ms_)); };
    auto deadline = ack_wait();
    for (;;) {
        std::uint8_t acked = 0;
        switch (step(deadline, acked)) {
        case Step::ack:
            if (acked == dev) {
                answered_ = true;
                return true;
            }
            rep_.note(core::MSG_TEXT, "ACK for wrong packet received");
            if (++waits >= 5) rep_.fatal(core::MSG_TEXT, "record not acknowledged");
            continue;
        case Step::nak:
            if (++naks > nak_resends) rep_.fatal(core::MSG_TEXT, "record not acknowledged");
            if (Clock::now() >= limit) return false;
            send_frame(port_, dev, data);
            deadline = ack_wait();
            continue;
        case Step::packet:
            // The receiver answers, so it has our packet: its ACK was lost.
            answered_ = true;
            return true;
        case Step::none:
            if (++silences > silence_resends || Clock::now() >= limit) return false;
            send_frame(port_, dev, data);
            deadline = ack_wait();
            continue;
        case Step::failed: return false;
        }
    }
}

void SerialLink::send_unconfirmed(std::uint16_t id, std::span<const std::uint8_t> data) {
    send_frame(port_, static_cast<std::uint8_t>(id), data);
}

device::Received SerialLink::receive(std::uint16_t& id, device::Packet& packet) {
    for (;;) {
        if (!kept_.empty()) {
            id = kept_.front().id;
            packet = kept_.front().packet;
            kept_.pop_front();
            return device::Received::packet;
        }
        std::uint8_t acked = 0;
        auto deadline = Clock::now() + std::chrono::milliseconds(port_.rx_timeout_ms());
        switch (step(deadline, acked)) {
        case Step::packet:
            stray_acks_ = 0;
            continue;
        case Step::ack:
        case Step::nak:
            // Late or stray: nothing waits for it. A flood of them would
            // keep this wait going for ever.
            if (++stray_acks_ > max_stray_acks)
                rep_.fatal(core::MSG_TEXT, core::format("the receiver sends only acknowledgements (more than %d "
                                                        "without a packet)",
                                                        max_stray_acks));
            continue;
        case Step::failed: return device::Received::failed;
        case Step::none:
            // Before the receiver ever answered, silence is the caller's to
            // explain (no receiver at all); afterwards it is told once.
            // A short wait is a question that silence answers (is there a
            // protocol array after the product data?): nothing to tell; nor
            // is a wait whose silence its caller counts (the live stream).
            if (answered_ && !no_response_told_ && !short_wait_ && !quiet_silence_) {
                no_response_told_ = true;
                rep_.note(core::MSG_TEXT,
                            "No response from serial line. Check cable, connections, drivers etc.");
            }
            return device::Received::silence;
        }
    }
}

bool SerialLink::send_before(std::uint8_t id, std::span<const std::uint8_t> data, Clock::time_point deadline,
                             int resend_ms) {
    while (Clock::now() < deadline) {
        send_frame(port_, id, data);
        auto resend_at = std::min(deadline, Clock::now() + std::chrono::milliseconds(resend_ms));
        for (;;) {
            reader_.read(frame_, resend_at);
            if (frame_.status == FrameStatus::none) break;
            if (frame_.status == FrameStatus::broken) continue;
            if (frame_.id == NAK_ID) break;
            if (frame_.id == ACK_ID) {
                if (frame_.packet.length > 0 && frame_.packet.data[0] == id) return true;
                continue;
            }
            acknowledge(frame_.id);
        }
    }
    return false;
}

bool SerialLink::await_packet(std::uint8_t id, device::Packet& out, Clock::time_point deadline) {
    for (;;) {
        reader_.read(frame_, deadline);
        if (frame_.status == FrameStatus::none) return false;
        if (frame_.status == FrameStatus::broken) {
            if (!frame_.cut_by_start) reject(frame_.id);
            continue;
        }
        if (frame_.id == ACK_ID || frame_.id == NAK_ID) continue;
        acknowledge(frame_.id);
        if (frame_.id == id) {
            out = frame_.packet;
            return true;
        }
    }
}

void SerialLink::set_receive_wait_ms(int ms) {
    port_.set_rx_timeout_ms(ms);
    quiet_silence_ = true;
}

void SerialLink::set_short_wait(bool short_wait) {
    short_wait_ = short_wait;
    if (short_wait)
        port_.set_short_timeout();
    else
        port_.set_normal_timeout();
}

}  // namespace serial

// SPDX-License-Identifier: MIT
// Packet and command maps in both directions, and their fatal messages.
#include <gtest/gtest.h>

#include <functional>

#include "capture.hpp"
#include "protocol/packet_ids.hpp"

namespace {

using namespace protocol;
using testsupport::Capture;

struct Maps : ::testing::Test {
    // Declared before rep, whose initializer takes this capture's stream.
    Capture err;
    core::Reporter rep{err.f};
    Capabilities caps;

    // Link 1 and 2 stand for L001 and L002, command 0 and 1 for A010 and A011, and -1 for not yet
    // known.
    Capabilities with(int link, int command) {
        Capabilities c;
        c.link_protocol = link;
        c.command_protocol = command;
        return c;
    }
    // Runs `f`, which must end the run with exactly `message`.
    void expect_fatal(const std::function<void()>& f, const std::string& message) {
        // A separate capture keeps the expected message out of err, so a test can still check that
        // nothing else was reported.
        Capture e;
        rep.set_stream(e.f);
        EXPECT_THROW(f(), core::FatalExit) << message;
        EXPECT_EQ(e.text(), "velmor: Fatal error\nvelmor: " + message + "\n");
        // EXPECT_THROW does not leave the function when it fails, so rep is put back on err before
        // the local capture goes away.
        rep.set_stream(err.f);
    }
};

TEST_F(Maps, PacketIdsBothWaysUnderEachLinkProtocol) {
    struct Row {
        // The two link protocols reuse numbers for different packets: 27 is VM_PKTID_RECORDS under
        // L001 but VM_PKTID_PRX_WPT_DATA under L002. A lookup therefore needs the capabilities as
        // well as the number.
        int token, l001, l002;  // -1: none
    } rows[] = {
        {VM_PKTID_COMMAND_DATA, 10, 11},  {VM_PKTID_DATE_TIME_DATA, 14, 20}, {VM_PKTID_POSITION_DATA, 17, 24},
        {VM_PKTID_PRX_WPT_DATA, 19, 27},  {VM_PKTID_RECORDS, 27, 35},        {VM_PKTID_RTE_HDR, 29, 37},
        {VM_PKTID_RTE_WPT_DATA, 30, 39},  {VM_PKTID_ALMANAC_DATA, 31, 4},    {VM_PKTID_TRK_DATA, 34, -1},
        {VM_PKTID_WPT_DATA, 35, 43},      {VM_PKTID_PVT_DATA, 51, -1},       {VM_PKTID_RTE_LINK_DATA, 98, -1},
        {VM_PKTID_TRK_HDR, 99, -1},       {VM_PKTID_FLIGHTBOOK_RECORD, 134, -1}, {VM_PKTID_LAP, 149, -1},
        {VM_PKTID_WPT_CAT, 152, -1},      {VM_PKTID_RUN, 990, -1},           {VM_PKTID_COURSE_LIMITS, 1066, -1},
    };
    Capabilities l1 = with(1, 0), l2 = with(2, 1);
    for (const auto& r : rows) {
        EXPECT_EQ(pktid_to_device(rep, l1, r.token), r.l001) << r.token;
        // IDs of 256 and above, here 990 and 1066, are checked only on the way to the device.
        if (r.l001 < 256) {
            EXPECT_EQ(pktid_from_device(rep, l1, r.l001), r.token) << r.token;
        }
        // Rows with -1 have no L002 number. Asking for one is fatal, which PacketFailuresAreFatal
        // covers with VM_PKTID_TRK_DATA.
        if (r.l002 >= 0) {
            EXPECT_EQ(pktid_to_device(rep, l2, r.token), r.l002) << r.token;
            EXPECT_EQ(pktid_from_device(rep, l2, r.l002), r.token) << r.token;
        }
    }
    // Device ID 12 is the transfer-complete marker under both; every
    // transfer-complete token goes out as 12.
    EXPECT_EQ(pktid_from_device(rep, l1, 12), XFER_CMPLT_MARKER);
    EXPECT_EQ(pktid_from_device(rep, l2, 12), XFER_CMPLT_MARKER);
    // The number alone can't say which transfer ended, so the way back yields only the marker. The
    // exact token has to come from the command, through xfer_cmplt_token.
    EXPECT_EQ(pktid_to_device(rep, l2, VM_PKTID_XFER_CMPLT_1012), 12);
    EXPECT_EQ(pktid_to_device(rep, l1, XFER_CMPLT_MARKER), 12);
    EXPECT_EQ(err.text(), "");
}

TEST_F(Maps, L000PacketsTranslateBeforeAnyProtocolIsKnown) {
    struct Row {
        int token, id;
    } rows[] = {{VM_PKTID_ACK_BYTE, 6},
                {VM_PKTID_NAK_BYTE, 21},
                {VM_PKTID_PROTOCOL_ARRAY, 253},
                {VM_PKTID_PRODUCT_RQST, 254},
                {VM_PKTID_PRODUCT_DATA, 255}};
    // These five have to work with the link protocol unset, since identification uses them to find
    // out which one applies. Their numbers stay the same once it is known.
    for (int link : {-1, 0, 1, 2}) {
        Capabilities c = with(link, -1);
        for (const auto& r : rows) {
            EXPECT_EQ(pktid_to_device(rep, c, r.token), r.id);
            EXPECT_EQ(pktid_from_device(rep, c, r.id), r.token);
        }
    }
}

TEST_F(Maps, PacketFailuresAreFatal) {
    // Link 0 knows the L000 packets only, so it fails with the same message as -1 for anything
    // else.
    Capabilities unset = with(-1, -1), l000 = with(0, -1), l1 = with(1, 0), l2 = with(2, 1);
    expect_fatal([&] { pktid_to_device(rep, unset, VM_PKTID_RECORDS); },
                 "link protocol not set and packet ID not L000");
    expect_fatal([&] { pktid_from_device(rep, l000, 27); }, "link protocol not set and packet ID not L000");
    // The packet exists under L001 as 34, but neither its token nor that number may pass under
    // L002.
    expect_fatal([&] { pktid_to_device(rep, l2, VM_PKTID_TRK_DATA); }, "invalid vm-packet ID for L002");
    expect_fatal([&] { pktid_from_device(rep, l2, 34); }, "invalid dev-packet ID for L002");
    expect_fatal([&] { pktid_to_device(rep, l1, 9999); }, "invalid vm-packet ID for L001");
    expect_fatal([&] { pktid_from_device(rep, l1, 200); }, "invalid dev-packet ID for L001");
}

TEST_F(Maps, CommandsBothWays) {
    struct Row {
        // Again one number can mean two commands: 4 is VM_CMND_TRANSFER_RTE under A010 and
        // VM_CMND_TRANSFER_ALM under A011. A wrong command protocol would thus request something
        // else without any error. Each row has an A010 number; -1 marks a command A011 lacks.
        int command, a010, a011;
    } rows[] = {
        {VM_CMND_ABORT_TRANSFER, 0, 0},       {VM_CMND_TRANSFER_ALM, 1, 4},  {VM_CMND_TRANSFER_POSN, 2, -1},
        {VM_CMND_TRANSFER_PRX, 3, 17},        {VM_CMND_TRANSFER_RTE, 4, 8},  {VM_CMND_TRANSFER_TIME, 5, 20},
        {VM_CMND_TRANSFER_TRK, 6, -1},        {VM_CMND_TRANSFER_WPT, 7, 21}, {VM_CMND_TURN_OFF_PWR, 8, 26},
        {VM_CMND_START_PVT_DATA, 49, -1},     {VM_CMND_TRANSFER_WPT_CATS, 121, -1},
        {VM_CMND_TRANSFER_COURSE_LIMITS, 565, -1},
    };
    Capabilities a010 = with(1, 0), a011 = with(2, 1);
    for (const auto& r : rows) {
        EXPECT_EQ(cmnd_to_device(rep, a010, r.command), r.a010);
        EXPECT_EQ(cmnd_from_device(rep, a010, r.a010), r.command);
        if (r.a011 >= 0) {
            EXPECT_EQ(cmnd_to_device(rep, a011, r.command), r.a011);
            EXPECT_EQ(cmnd_from_device(rep, a011, r.a011), r.command);
        }
    }
}

TEST_F(Maps, CommandFailuresAreFatalWithBothSpellings) {
    // In unset the link protocol is known and only the command protocol is missing, so the failure
    // must come from the latter.
    Capabilities unset = with(1, -1), a010 = with(1, 0), a011 = with(2, 1);
    // Each direction has its own message text, and the comparison is exact, so the two strings are
    // not interchangeable.
    expect_fatal([&] { cmnd_to_device(rep, unset, VM_CMND_TRANSFER_WPT); }, "application protocol A01X not set");
    expect_fatal([&] { cmnd_from_device(rep, unset, 7); }, "appplication protocol A01X not set");
    expect_fatal([&] { cmnd_to_device(rep, a011, VM_CMND_TRANSFER_POSN); }, "invalid vm-command id for A011");
    expect_fatal([&] { cmnd_to_device(rep, a010, 999); }, "invalid vm-command id for A010");
    // Device command 2 is valid under A010, where it is VM_CMND_TRANSFER_POSN, but has no meaning
    // under A011.
    expect_fatal([&] { cmnd_from_device(rep, a011, 2); }, "invalid dev-command ID for A011");
    expect_fatal([&] { cmnd_from_device(rep, a010, 9); }, "invalid dev-command ID for A010");
}

// Zero means that the command has no transfer-complete token. The packet layer depends on this:
// link_test sends packet 12 with command 4 and gets the 200 token, while commands 2 and 8, which
// map to 0, end the run.
TEST(XferCmplt, TokenByCommand) {
    EXPECT_EQ(xfer_cmplt_token(VM_CMND_TRANSFER_WPT), VM_PKTID_XFER_CMPLT_100);
    EXPECT_EQ(xfer_cmplt_token(VM_CMND_TRANSFER_RTE), VM_PKTID_XFER_CMPLT_200);
    EXPECT_EQ(xfer_cmplt_token(VM_CMND_TRANSFER_TRK), VM_PKTID_XFER_CMPLT_300);
    EXPECT_EQ(xfer_cmplt_token(VM_CMND_TRANSFER_COURSE_TRACKS), VM_PKTID_XFER_CMPLT_1012);
    for (int none : {VM_CMND_ABORT_TRANSFER, VM_CMND_TRANSFER_POSN, VM_CMND_TRANSFER_TIME, VM_CMND_TURN_OFF_PWR,
                     VM_CMND_START_PVT_DATA, VM_CMND_TRANSFER_FITNESS_USER_PROFILE, VM_CMND_TRANSFER_COURSE_LIMITS})
        EXPECT_EQ(xfer_cmplt_token(none), 0) << none;
}

}  // namespace

// SPDX-License-Identifier: MIT
#include "protocol/packet_ids.hpp"

namespace protocol {

namespace {

// Constant tables, searched row by row, translate tokens and commands to device numbers and back.
// The capability table picks the column: its link protocol for packets, its command protocol for
// commands. A transfer-complete packet needs both directions of lookup plus a third table: its
// device ID gives only the marker, its command number gives a command, and that command gives the
// token. The value here is -2 so that it differs from the marker, which is -1, and from the real
// numbers in the tables, which are zero or more.
constexpr int none = -2;  // the protocol has no such packet or command

// One token with its device ID under each link protocol. A row with an ID in the l000 column has
// the same ID in the other two, so it can be used before the link protocol is known.
struct PacketRow {
    int token;
    int l000, l001, l002;
};

// This row's token is the marker itself, so a caller can also send a transfer-complete packet
// without naming the transfer.
constexpr int from_12 = XFER_CMPLT_MARKER;  // device ID 12, told apart by its command

// In the order of the token numbers.
constexpr PacketRow packet_rows[] = {
    {VM_PKTID_ACK_BYTE, 6, 6, 6},
    {VM_PKTID_NAK_BYTE, 21, 21, 21},
    {VM_PKTID_PROTOCOL_ARRAY, 253, 253, 253},
    {VM_PKTID_PRODUCT_RQST, 254, 254, 254},
    {VM_PKTID_PRODUCT_DATA, 255, 255, 255},
    {VM_PKTID_COMMAND_DATA, none, 10, 11},
    {VM_PKTID_XFER_CMPLT_100, none, 12, 12},
    {VM_PKTID_XFER_CMPLT_200, none, 12, 12},
    {VM_PKTID_XFER_CMPLT_300, none, 12, 12},
    {VM_PKTID_XFER_CMPLT_400, none, 12, 12},
    {VM_PKTID_XFER_CMPLT_500, none, 12, 12},
    {VM_PKTID_DATE_TIME_DATA, none, 14, 20},
    {VM_PKTID_XFER_CMPLT_650, none, 12, 12},
    {VM_PKTID_XFER_CMPLT_906, none, 12, 12},
    {VM_PKTID_XFER_CMPLT_1000, none, 12, 12},
    {VM_PKTID_XFER_CMPLT_1002, none, 12, 12},
    {VM_PKTID_XFER_CMPLT_1003, none, 12, 12},
    {VM_PKTID_XFER_CMPLT_1006, none, 12, 12},
    {VM_PKTID_XFER_CMPLT_1007, none, 12, 12},
    {VM_PKTID_XFER_CMPLT_1008, none, 12, 12},
    {VM_PKTID_XFER_CMPLT_1012, none, 12, 12},
    {VM_PKTID_XFER_CMPLT_101, none, 12, 12},
    {VM_PKTID_POSITION_DATA, none, 17, 24},
    {VM_PKTID_PRX_WPT_DATA, none, 19, 27},
    {VM_PKTID_RECORDS, none, 27, 35},
    {VM_PKTID_RTE_HDR, none, 29, 37},
    {VM_PKTID_RTE_WPT_DATA, none, 30, 39},
    {VM_PKTID_ALMANAC_DATA, none, 31, 4},
    {VM_PKTID_TRK_DATA, none, 34, none},
    {VM_PKTID_WPT_DATA, none, 35, 43},
    {VM_PKTID_PVT_DATA, none, 51, none},
    {VM_PKTID_RTE_LINK_DATA, none, 98, none},
    {VM_PKTID_TRK_HDR, none, 99, none},
    {VM_PKTID_FLIGHTBOOK_RECORD, none, 134, none},
    {VM_PKTID_LAP, none, 149, none},
    {VM_PKTID_WPT_CAT, none, 152, none},
    {VM_PKTID_RUN, none, 990, none},
    {VM_PKTID_WORKOUT, none, 991, none},
    {VM_PKTID_WORKOUT_OCCURENCE, none, 992, none},
    {VM_PKTID_FITNESS_USER_PROFILE, none, 993, none},
    {VM_PKTID_WORKOUT_LIMITS, none, 994, none},
    {VM_PKTID_COURSE, none, 1061, none},
    {VM_PKTID_COURSE_LAP, none, 1062, none},
    {VM_PKTID_COURSE_POINT, none, 1063, none},
    {VM_PKTID_COURSE_TRK_HDR, none, 1064, none},
    {VM_PKTID_COURSE_TRK_DATA, none, 1065, none},
    {VM_PKTID_COURSE_LIMITS, none, 1066, none},
    {from_12, none, 12, 12},
};

// One command with its device number under A010 and A011. The same number can mean different
// things in the two columns: 4 asks for routes under A010 but for the almanac under A011.
struct CommandRow {
    int command;
    int a010, a011;
};

constexpr CommandRow command_rows[] = {
    {VM_CMND_ABORT_TRANSFER, 0, 0},
    {VM_CMND_TRANSFER_ALM, 1, 4},
    {VM_CMND_TRANSFER_POSN, 2, none},
    {VM_CMND_TRANSFER_PRX, 3, 17},
    {VM_CMND_TRANSFER_RTE, 4, 8},
    {VM_CMND_TRANSFER_TIME, 5, 20},
    {VM_CMND_TRANSFER_TRK, 6, none},
    {VM_CMND_TRANSFER_WPT, 7, 21},
    {VM_CMND_TURN_OFF_PWR, 8, 26},
    {VM_CMND_START_PVT_DATA, 49, none},
    {VM_CMND_STOP_PVT_DATA, 50, none},
    {VM_CMND_FLIGHTBOOK_TRANSFER, 92, none},
    {VM_CMND_TRANSFER_LAPS, 117, none},
    {VM_CMND_TRANSFER_WPT_CATS, 121, none},
    {VM_CMND_TRANSFER_RUNS, 450, none},
    {VM_CMND_TRANSFER_WORKOUTS, 451, none},
    {VM_CMND_TRANSFER_WORKOUT_OCCURRENCES, 452, none},
    {VM_CMND_TRANSFER_FITNESS_USER_PROFILE, 453, none},
    {VM_CMND_TRANSFER_WORKOUT_LIMITS, 454, none},
    {VM_CMND_TRANSFER_COURSES, 561, none},
    {VM_CMND_TRANSFER_COURSE_LAPS, 562, none},
    {VM_CMND_TRANSFER_COURSE_POINTS, 563, none},
    {VM_CMND_TRANSFER_COURSE_TRACKS, 564, none},
    {VM_CMND_TRANSFER_COURSE_LIMITS, 565, none},
};

// Ties a transfer command to the token that closes its transfer. Commands without a row here, such
// as those for time, position or the fitness profile, have no closing token.
struct XferRow {
    int command;
    int token;
};

constexpr XferRow xfer_rows[] = {
    {VM_CMND_TRANSFER_WPT, VM_PKTID_XFER_CMPLT_100},
    {VM_CMND_TRANSFER_WPT_CATS, VM_PKTID_XFER_CMPLT_101},
    {VM_CMND_TRANSFER_RTE, VM_PKTID_XFER_CMPLT_200},
    {VM_CMND_TRANSFER_TRK, VM_PKTID_XFER_CMPLT_300},
    {VM_CMND_TRANSFER_PRX, VM_PKTID_XFER_CMPLT_400},
    {VM_CMND_TRANSFER_ALM, VM_PKTID_XFER_CMPLT_500},
    {VM_CMND_FLIGHTBOOK_TRANSFER, VM_PKTID_XFER_CMPLT_650},
    {VM_CMND_TRANSFER_LAPS, VM_PKTID_XFER_CMPLT_906},
    {VM_CMND_TRANSFER_RUNS, VM_PKTID_XFER_CMPLT_1000},
    {VM_CMND_TRANSFER_WORKOUTS, VM_PKTID_XFER_CMPLT_1002},
    {VM_CMND_TRANSFER_WORKOUT_OCCURRENCES, VM_PKTID_XFER_CMPLT_1003},
    {VM_CMND_TRANSFER_COURSES, VM_PKTID_XFER_CMPLT_1006},
    {VM_CMND_TRANSFER_COURSE_LAPS, VM_PKTID_XFER_CMPLT_1007},
    {VM_CMND_TRANSFER_COURSE_POINTS, VM_PKTID_XFER_CMPLT_1008},
    {VM_CMND_TRANSFER_COURSE_TRACKS, VM_PKTID_XFER_CMPLT_1012},
};

// Tells the link-independent rows from those that need a link protocol; both packet lookups try
// the former first.
bool is_l000(const PacketRow& r) { return r.l000 != none; }

// Any link other than 1 reads the L002 column, so callers must have checked that link is 1 or 2.
int column(const PacketRow& r, int link) { return link == 1 ? r.l001 : r.l002; }

}  // namespace

// Identification depends on the first pass: the product request, token 260, becomes 254 while the
// link protocol is still -1. Other tokens need the second pass, where token 286 becomes 35 under
// L001 and 43 under L002.
int pktid_to_device(core::Reporter& rep, const Capabilities& caps, int token) {
    for (const auto& r : packet_rows)
        if (r.token == token && is_l000(r)) return r.l000;
    int link = caps.link_protocol;
    // Link protocol 0 is refused as well, since the L000 rows have already been tried and nothing
    // else belongs to it.
    if (link != 1 && link != 2) rep.fatal(core::MSG_TEXT, "link protocol not set and packet ID not L000");
    for (const auto& r : packet_rows) {
        // The marker stands for device ID 12 on the way out as well.
        if (r.token == token && column(r, link) != none) return r.token == from_12 ? 12 : column(r, link);
    }
    // No return follows, so the function relies on fatal not coming back.
    rep.fatal(core::MSG_TEXT, link == 1 ? "invalid vm-packet ID for L001" : "invalid vm-packet ID for L002");
}

// The active link decides what an ID means: 35 is waypoint data, token 286, under L001 but a
// record count packet's token, 281, under L002.
int pktid_from_device(core::Reporter& rep, const Capabilities& caps, int device_id) {
    for (const auto& r : packet_rows)
        if (is_l000(r) && r.l000 == device_id) return r.token;
    int link = caps.link_protocol;
    if (link != 1 && link != 2) rep.fatal(core::MSG_TEXT, "link protocol not set and packet ID not L000");
    // Every transfer-complete token goes out as 12; coming in, 12 is the
    // marker and the packet's command picks the token.
    if (device_id == 12) return XFER_CMPLT_MARKER;
    // No test against the missing-packet value is needed for IDs that Link passes in: they start
    // as unsigned 16-bit numbers and cannot be -2.
    for (const auto& r : packet_rows)
        if (!is_l000(r) && column(r, link) == device_id) return r.token;
    rep.fatal(core::MSG_TEXT, link == 1 ? "invalid dev-packet ID for L001" : "invalid dev-packet ID for L002");
}

// Works only after a command protocol has been announced or installed from a fallback; the initial
// -1 is fatal. Track transfer becomes 6 under A010, while under A011 its entry is missing and the
// search ends in the fatal report.
int cmnd_to_device(core::Reporter& rep, const Capabilities& caps, int command) {
    int proto = caps.command_protocol;
    if (proto != 0 && proto != 1) rep.fatal(core::MSG_TEXT, "application protocol A01X not set");
    for (const auto& r : command_rows) {
        int dev = proto == 0 ? r.a010 : r.a011;
        if (r.command == command && dev != none) return dev;
    }
    rep.fatal(core::MSG_TEXT, proto == 0 ? "invalid vm-command id for A010" : "invalid vm-command id for A011");
}

int cmnd_from_device(core::Reporter& rep, const Capabilities& caps, int device_command) {
    int proto = caps.command_protocol;
    if (proto != 0 && proto != 1) rep.fatal(core::MSG_TEXT, "appplication protocol A01X not set");
    for (const auto& r : command_rows) {
        int dev = proto == 0 ? r.a010 : r.a011;
        // The first test matters because the command was read as a signed number: the bytes FE FF
        // give -2, which would otherwise match the first command that the protocol lacks.
        if (dev != none && dev == device_command) return r.command;
    }
    rep.fatal(core::MSG_TEXT, proto == 0 ? "invalid dev-command ID for A010" : "invalid dev-command ID for A011");
}

int xfer_cmplt_token(int command) {
    for (const auto& r : xfer_rows)
        if (r.command == command) return r.token;
    // Zero cannot be mistaken for a token, as those start at 257; the packet reader treats it as
    // an invalid command.
    return 0;
}

}  // namespace protocol

// SPDX-License-Identifier: MIT
// The program's own names of packet kinds (VM_PKTID_ tokens, which are also
// the token numbers of the packet-stream grammar) and device commands
// (VM_CMND_), and their translation to the numbers of the connected device
// under its link protocol (L001/L002) and command protocol (A010/A011).
// The translation is strict: a number the active protocol lacks is fatal.
#pragma once

#include "core/messages.hpp"
#include "protocol/capabilities.hpp"

namespace protocol {

enum PacketToken : int {
    VM_PKTID_ACK_BYTE = 257,
    VM_PKTID_NAK_BYTE = 258,
    VM_PKTID_PROTOCOL_ARRAY = 259,
    VM_PKTID_PRODUCT_RQST = 260,
    VM_PKTID_PRODUCT_DATA = 261,
    VM_PKTID_COMMAND_DATA = 262,
    VM_PKTID_XFER_CMPLT_100 = 263,
    VM_PKTID_XFER_CMPLT_200 = 264,
    VM_PKTID_XFER_CMPLT_300 = 265,
    VM_PKTID_XFER_CMPLT_400 = 266,
    VM_PKTID_XFER_CMPLT_500 = 267,
    VM_PKTID_DATE_TIME_DATA = 268,
    VM_PKTID_XFER_CMPLT_650 = 269,
    VM_PKTID_XFER_CMPLT_906 = 270,
    VM_PKTID_XFER_CMPLT_1000 = 271,
    VM_PKTID_XFER_CMPLT_1002 = 272,
    VM_PKTID_XFER_CMPLT_1003 = 273,
    VM_PKTID_XFER_CMPLT_1006 = 274,
    VM_PKTID_XFER_CMPLT_1007 = 275,
    VM_PKTID_XFER_CMPLT_1008 = 276,
    VM_PKTID_XFER_CMPLT_1012 = 277,
    VM_PKTID_XFER_CMPLT_101 = 278,
    VM_PKTID_POSITION_DATA = 279,
    VM_PKTID_PRX_WPT_DATA = 280,
    VM_PKTID_RECORDS = 281,
    VM_PKTID_RTE_HDR = 282,
    VM_PKTID_RTE_WPT_DATA = 283,
    VM_PKTID_ALMANAC_DATA = 284,
    VM_PKTID_TRK_DATA = 285,
    VM_PKTID_WPT_DATA = 286,
    VM_PKTID_PVT_DATA = 287,
    VM_PKTID_RTE_LINK_DATA = 288,
    VM_PKTID_TRK_HDR = 289,
    VM_PKTID_FLIGHTBOOK_RECORD = 290,
    VM_PKTID_LAP = 291,
    VM_PKTID_WPT_CAT = 292,
    VM_PKTID_RUN = 293,
    VM_PKTID_WORKOUT = 294,
    VM_PKTID_WORKOUT_OCCURENCE = 295,
    VM_PKTID_FITNESS_USER_PROFILE = 296,
    VM_PKTID_WORKOUT_LIMITS = 297,
    VM_PKTID_COURSE = 298,
    VM_PKTID_COURSE_LAP = 299,
    VM_PKTID_COURSE_POINT = 300,
    VM_PKTID_COURSE_TRK_HDR = 301,
    VM_PKTID_COURSE_TRK_DATA = 302,
    VM_PKTID_COURSE_LIMITS = 303,
};

// The transfer-complete packet has no token of its own: its device ID maps
// to this marker and the packet reader picks the token from its command.
inline constexpr int XFER_CMPLT_MARKER = -1;

// Ext_Product_Data (L000): extra identity strings some units send after the
// product data. Acknowledged and passed over; the grammar never sees it.
inline constexpr int EXT_PRODUCT_DATA_ID = 248;

enum Command : int {
    VM_CMND_ABORT_TRANSFER = 101,
    VM_CMND_TRANSFER_ALM = 102,
    VM_CMND_TRANSFER_POSN = 103,
    VM_CMND_TRANSFER_PRX = 104,
    VM_CMND_TRANSFER_RTE = 105,
    VM_CMND_TRANSFER_TIME = 106,
    VM_CMND_TRANSFER_TRK = 107,
    VM_CMND_TRANSFER_WPT = 108,
    VM_CMND_TURN_OFF_PWR = 109,
    VM_CMND_START_PVT_DATA = 110,
    VM_CMND_STOP_PVT_DATA = 111,
    VM_CMND_FLIGHTBOOK_TRANSFER = 112,
    VM_CMND_TRANSFER_LAPS = 113,
    VM_CMND_TRANSFER_WPT_CATS = 114,
    VM_CMND_TRANSFER_RUNS = 115,
    VM_CMND_TRANSFER_WORKOUTS = 116,
    VM_CMND_TRANSFER_WORKOUT_OCCURRENCES = 117,
    VM_CMND_TRANSFER_FITNESS_USER_PROFILE = 118,
    VM_CMND_TRANSFER_WORKOUT_LIMITS = 119,
    VM_CMND_TRANSFER_COURSES = 120,
    VM_CMND_TRANSFER_COURSE_LAPS = 121,
    VM_CMND_TRANSFER_COURSE_POINTS = 122,
    VM_CMND_TRANSFER_COURSE_TRACKS = 123,
    VM_CMND_TRANSFER_COURSE_LIMITS = 124,
};

// Every failure below is a fatal report; none returns an error value.
int pktid_to_device(core::Reporter& rep, const Capabilities& caps, int token);
int pktid_from_device(core::Reporter& rep, const Capabilities& caps, int device_id);
int cmnd_to_device(core::Reporter& rep, const Capabilities& caps, int command);
int cmnd_from_device(core::Reporter& rep, const Capabilities& caps, int device_command);

// The transfer-complete token that closes the transfer started by `command`,
// or 0 when no transfer ends with that command.
int xfer_cmplt_token(int command);

}  // namespace protocol

// SPDX-License-Identifier: MIT
// Product data, protocol arrays, the built-in fallback arrays and the
// capability table they fill.
#include <gtest/gtest.h>

#include <cstring>

#include "capture.hpp"
#include "process.hpp"
#include "protocol/product.hpp"

namespace {

using namespace protocol;
using testsupport::Capture;
using Bytes = std::vector<std::uint8_t>;

// "A100 D108 ..." as array entries.
Bytes array(std::string_view text) {
    // Each entry becomes three bytes: the letter, then the number with its low byte first. "A100"
    // gives 'A', 100, 0 and "A1012" gives 'A', 0xF4, 0x03, as 1012 is 3 * 256 + 244. Entries must
    // be separated by exactly one space.
    Bytes out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        int n = std::stoi(std::string(text.substr(i + 1, end - i - 1)));
        out.push_back(static_cast<std::uint8_t>(text[i]));
        out.push_back(static_cast<std::uint8_t>(n & 0xFF));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        // Steps over the space. After the last entry this lands one past the end, which the loop
        // condition accepts as finished.
        i = end + 1;
    }
    return out;
}

TEST(Capabilities, StartAndResetValues) {
    Capabilities c;
    EXPECT_EQ(c.link_protocol, -1);
    EXPECT_EQ(c.command_protocol, -1);
    EXPECT_EQ(c.waypoint_type, -1);
    EXPECT_EQ(c.course_track_point_type, -1);
    // Values unlike the defaults, so that the checks below fail if reset leaves any of these three
    // alone.
    c.device_limits.waypoint_name = 51;
    c.device_limits.track_names_required = 1;
    c.link_protocol = 1;
    c.reset();
    const core::NameLimits& l = c.device_limits;
    EXPECT_EQ(c.link_protocol, -1);
    // A length of 255 is the starting value, which stays until a data type sets a tighter limit.
    // Protocol and type fields use -1 for the same purpose.
    for (int v : {l.waypoint_name, l.waypoint_comment, l.route_waypoint_name, l.route_waypoint_comment, l.route_name})
        EXPECT_EQ(v, 255);
    EXPECT_EQ(l.route_names_required, 0);
    EXPECT_EQ(l.track_names_required, 0);
}

struct Decoder : ::testing::Test {
    // The directory and the capture come before the log and the reporter because those are built
    // from them, and members are initialized in declaration order.
    testsupport::TempDir dir;
    Capture err;
    core::Reporter rep{err.f};
    core::TransferLog log{true, dir.file("logfile.txt")};
    Capabilities caps;
    ProductData product;

    // Decoding writes into the shared caps without clearing them first, so a second call in one
    // test sees what the first one stored.
    int decode(std::string_view entries) { return decode_protocol_array(rep, log, caps, array(entries)); }
    std::string log_text() {
        // Lines still held in the buffer would be missing from the file if it were read before the
        // flush.
        log.flush();
        return dir.read("logfile.txt");
    }
};

TEST_F(Decoder, ProductDataWithInformationStrings) {
    // ID and version are 16-bit values, low byte first: 0x0082 is 130 and 0x0172 is 370. The
    // NUL-terminated strings follow, first the description and then the information strings.
    Bytes p = {0x82, 0x00, 0x72, 0x01};
    for (auto s : {"eTrex Legend", "Basemap", "Unlock"}) {
        p.insert(p.end(), s, s + std::strlen(s));
        p.push_back(0);
    }
    ASSERT_EQ(decode_product_data(rep, product, p), 0);
    EXPECT_EQ(product.product_id, 130);
    EXPECT_EQ(product.software_version, 370);
    EXPECT_EQ(product.description, "eTrex Legend");
    EXPECT_EQ(product.info, (std::vector<std::string>{"Basemap", "Unlock"}));

    // Without its last NUL: warned, the earlier strings stay.
    Bytes q = p;
    // Only "Unlock" loses its end. The packet is still accepted with result 0, since the
    // description before it is intact.
    q.pop_back();
    // The ID is signed, so 0xFFFF reads as -1.
    q[0] = 0xFF;
    q[1] = 0xFF;
    ASSERT_EQ(decode_product_data(rep, product, q), 0);
    EXPECT_EQ(product.product_id, -1);
    EXPECT_EQ(product.info, (std::vector<std::string>{"Basemap", "Unlock"}));
    EXPECT_EQ(err.text(), "velmor: invalid info strings in ID record\n");

    // A description alone keeps the earlier strings too.
    Bytes r = {0x01, 0x00, 0x02, 0x00, 'G', 'P', 'S', 0};
    ASSERT_EQ(decode_product_data(rep, product, r), 0);
    EXPECT_EQ(product.description, "GPS");
    EXPECT_EQ(product.info.size(), 2u);
}

TEST_F(Decoder, ProductDataRefusedOrWithoutDescription) {
    // Four bytes hold the ID and version but leave nothing for a description, and that is refused.
    EXPECT_EQ(decode_product_data(rep, product, Bytes{1, 0, 2, 0}), -1);
    EXPECT_EQ(err.text(), "velmor: invalid ID record\n");
    // Planted to show that a description without its NUL clears the information strings, unlike a
    // readable description with nothing after it, which keeps them.
    product.info = {"old"};
    EXPECT_EQ(decode_product_data(rep, product, Bytes{7, 0, 0x2C, 0x01, 'a', 'b'}), 0);
    EXPECT_EQ(product.product_id, 7);
    // 0x012C is 300: the numbers are taken over even though the text is unusable.
    EXPECT_EQ(product.software_version, 300);
    EXPECT_EQ(product.description, "");
    EXPECT_TRUE(product.info.empty());
    EXPECT_EQ(err.text(), "velmor: invalid ID record\nvelmor: invalid cstring in frame\n");
}

TEST_F(Decoder, ArrayIntoTableWithLogLines) {
    // The place of a data type after its A entry decides its field: after A201, D202 is the
    // header, D108 the waypoint and D210 the link. The last digits of the A number select the
    // variant, so A100 stores 0 and A201 stores 1.
    ASSERT_EQ(decode("P000 L001 A010 A100 D108 A201 D202 D108 D210 A301 D310 D301 A600 D600 A700 D700"), 0);
    EXPECT_EQ(caps.link_protocol, 1);
    EXPECT_EQ(caps.command_protocol, 0);
    EXPECT_EQ(caps.waypoint_transfer, 0);
    EXPECT_EQ(caps.waypoint_type, 108);
    EXPECT_EQ(caps.route_transfer, 1);
    EXPECT_EQ(caps.route_header_type, 202);
    EXPECT_EQ(caps.route_waypoint_type, 108);
    EXPECT_EQ(caps.route_link_type, 210);
    EXPECT_EQ(caps.track_transfer, 1);
    EXPECT_EQ(caps.track_header_type, 310);
    EXPECT_EQ(caps.track_point_type, 301);
    EXPECT_EQ(caps.date_time_type, 600);
    EXPECT_EQ(caps.position_type, 700);
    // No almanac protocol is in the array, so its field keeps the unset value.
    EXPECT_EQ(caps.almanac_transfer, -1);
    const core::NameLimits& l = caps.device_limits;
    // These limits follow from D108 as waypoint type. D202 gives the route name no tighter limit
    // but makes names required.
    EXPECT_EQ(l.waypoint_name, 51);
    EXPECT_EQ(l.waypoint_comment, 51);
    EXPECT_EQ(l.route_name, 255);
    EXPECT_EQ(l.route_names_required, 1);
    EXPECT_EQ(l.track_names_required, 1);
    EXPECT_EQ(err.text(), "");
    // Each P, L or A entry starts a log line, and data types are appended to the line of the
    // protocol they belong to.
    EXPECT_EQ(log_text(),
              "\nProtocol information:\nP000\nL001\nA010\nA100 D108\nA201 D202 D108 D210\nA301 D310 D301\n"
              "A600 D600\nA700 D700\nProtocol decoder terminated normally\n\n");
}

TEST_F(Decoder, DataTypesAndLimits) {
    // A bad data type only brings a warning: decoding returns 0 and the limit it would have set
    // stays at 255. In "A200 D300 D100" the header is unknown, yet D100 still limits route
    // waypoint names to 6.
    struct Case {
        const char* entries;
        int wpt_name, wpt_comment, rte_wpt_name, route_name;
        const char* warning;
    } cases[] = {
        {"A100 D110", 37, 37, 255, 255, ""},
        {"A100 D105", 245, 0, 255, 255, ""},
        {"A100 D106", 242, 0, 255, 255, ""},
        {"A100 D155", 6, 40, 255, 255, ""},
        {"A100 D999", 255, 255, 255, 255, "velmor: invalid data type for A100 protocol\n"},
        {"A200 D200 D100", 255, 255, 6, 0, ""},
        {"A201 D201 D109", 255, 255, 51, 20, ""},
        // D110 route waypoints are normal on modern units.
        {"A201 D202 D110 D210", 255, 255, 37, 255, ""},
        {"A201 D203 D999", 255, 255, 255, 255,
         "velmor: invalid header type for A201 protocol\nvelmor: invalid data type for A201 protocol\n"},
        {"A200 D300 D100", 255, 255, 6, 255, "velmor: invalid header type for A200 protocol\n"},
    };
    for (const auto& c : cases) {
        // Without the reset, limits from one case would show up in the next, where 255 is expected
        // for whatever the entries don't set.
        caps.reset();
        Capture e;
        rep.set_stream(e.f);
        EXPECT_EQ(decode(c.entries), 0) << c.entries;
        const core::NameLimits& l = caps.device_limits;
        EXPECT_EQ(l.waypoint_name, c.wpt_name) << c.entries;
        EXPECT_EQ(l.waypoint_comment, c.wpt_comment) << c.entries;
        EXPECT_EQ(l.route_waypoint_name, c.rte_wpt_name) << c.entries;
        EXPECT_EQ(l.route_name, c.route_name) << c.entries;
        EXPECT_EQ(e.text(), c.warning) << c.entries;
    }
    // An unknown header type is stored all the same.
    EXPECT_EQ(caps.route_header_type, 300);
}

TEST_F(Decoder, UndocumentedExtraDataTypesArePassedOver) {
    ASSERT_EQ(decode("P000 L001 A010 A100 D110 A600 D600 D601 A800 D800 D802 A200 D201 D100 D999 A301 D310 D301 D999"),
              0);
    // A protocol takes as many data types as it has fields and ignores the rest, so D601 doesn't
    // replace D600. Even D999 draws no warning here, because it stands after the last field;
    // directly after A100 it would.
    EXPECT_EQ(caps.date_time_type, 600);
    EXPECT_EQ(caps.pvt_type, 800);
    EXPECT_EQ(caps.route_waypoint_type, 100);
    EXPECT_EQ(caps.track_point_type, 301);
    EXPECT_EQ(err.text(), "");
    // Types that are passed over still appear in the log.
    EXPECT_NE(log_text().find("A600 D600 D601\nA800 D800 D802\n"), std::string::npos);
}

TEST_F(Decoder, CourseTracksAndTypelessProtocols) {
    // A1012 is the one number here that needs its high byte, so this also checks that both bytes
    // are read.
    ASSERT_EQ(decode("A1012 D311 D302"), 0);
    EXPECT_EQ(caps.course_track_transfer, 0);
    EXPECT_EQ(caps.course_track_header_type, 311);
    EXPECT_EQ(caps.course_track_point_type, 302);
    EXPECT_EQ(caps.device_limits.track_names_required, 1);
    EXPECT_EQ(err.text(), "");
    // A data type after A900..A903 or before any A is warned about.
    ASSERT_EQ(decode("D100 A902 D200 A906 D1000"), 0);
    // Decoding continues after both warnings, and the later A906 still gets its type.
    EXPECT_EQ(caps.a902, 0);
    EXPECT_EQ(caps.lap_type, 1000);
    EXPECT_EQ(err.text(), "velmor: unkown AXX protocol in data field decoder\n"
                          "velmor: unkown AXX protocol in data field decoder\n");
}

TEST_F(Decoder, RefusedArrays) {
    struct Case {
        Bytes data;
        const char* warning;
    } cases[] = {
        {{}, "velmor: invalid mode array\n"},
        {{'A', 100, 0, 'D'}, "velmor: invalid mode array\n"},
        {array("P000 L003"), "velmor: no such protocol LXX\n"},
        {array("L001 A010 A123 A100 D108"), "velmor: no such protocol AXX\n"},
    };
    for (const auto& c : cases) {
        Capture e;
        rep.set_stream(e.f);
        EXPECT_EQ(decode_protocol_array(rep, log, caps, c.data), -1);
        EXPECT_EQ(e.text(), c.warning);
    }
    // Entries before the refusal stay set.
    EXPECT_EQ(caps.command_protocol, 0);
    // In the last case A010 was stored before A123 stopped the decoding, so A100 D108 was never
    // reached.
    EXPECT_EQ(caps.waypoint_type, -1);
}

// The message is the one that is a mere warning after A902, but a data type directly after the
// command protocol ends the run.
TEST_F(Decoder, DataTypeAfterCommandProtocolIsFatal) {
    EXPECT_THROW(decode("L001 A010 D100"), core::FatalExit);
    EXPECT_EQ(err.text(), "velmor: Fatal error\nvelmor: unkown AXX protocol in data field decoder\n");
}

TEST(Fallback, ArrayByProductAndVersion) {
    struct Case {
        // Some products change array with their software, so both sides of each limit are listed.
        // The version counts hundredths: product 77 uses array 15 at 3.00, 16 from 3.01 to 3.49,
        // 17 from 3.50 to 3.60, and 16 again from 3.61. Array 0 means there is no fallback.
        int id, version, array;
    } cases[] = {
        {7, 100, 1},   {14, 0, 2},    {15, 0, 3},    {22, 0, 4},   {36, 299, 4},  {36, 300, 7},
        {29, 399, 5},  {29, 400, 6},  {44, 0, 5},    {39, 0, 8},   {42, 0, 9},    {13, 0, 9},
        {45, 0, 10},   {48, 0, 11},   {71, 0, 12},   {72, 0, 13},  {74, 0, 14},   {31, 0, 14},
        {77, 300, 15}, {77, 301, 16}, {77, 349, 16}, {77, 350, 17}, {77, 360, 17}, {77, 361, 16},
        {106, 0, 16},  {97, 0, 17},   {88, 0, 18},   {20, 0, 19},  {98, 0, 19},   {112, 0, 20},
        {50, 0, 20},   {1, 0, 0},     {130, 370, 0}, {0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fallback_array_number(c.id, c.version), c.array) << c.id << " " << c.version;
}

TEST_F(Decoder, FallbackInstallsItsArray) {
    // Product 20 selects array 19 in the table above, an L002 and A011 unit without a track
    // protocol.
    product.product_id = 20;
    product.software_version = 100;
    install_fallback(rep, log, caps, product);
    EXPECT_EQ(caps.link_protocol, 2);
    EXPECT_EQ(caps.command_protocol, 1);
    EXPECT_EQ(caps.waypoint_type, 150);
    EXPECT_EQ(caps.proximity_type, 450);
    EXPECT_EQ(caps.track_transfer, -1);
    EXPECT_EQ(err.text(), "");
    // The built-in array leaves the same log lines as one sent by a receiver.
    EXPECT_NE(log_text().find("P000\nL002\nA011\nA100 D150\n"), std::string::npos);
}

TEST_F(Decoder, FallbackFailures) {
    // A product that was never filled in has no ID to look up, which is reported differently from
    // an ID that has no array.
    EXPECT_THROW(install_fallback(rep, log, caps, product), core::FatalExit);
    EXPECT_EQ(err.text(), "velmor: Fatal error\nvelmor: fallback protocol requires ID\n");
    // A new capture, since err already holds the first failure and the texts would run together.
    Capture e;
    rep.set_stream(e.f);
    product.product_id = 999;
    EXPECT_THROW(install_fallback(rep, log, caps, product), core::FatalExit);
    EXPECT_EQ(e.text(), "velmor: Fatal error\nvelmor: 999 unknown ID in protocol fallback\n");
}

}  // namespace

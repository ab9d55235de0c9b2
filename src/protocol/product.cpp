// SPDX-License-Identifier: MIT
#include "protocol/product.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace protocol {

namespace {

// Two kinds of identification packet are turned into program state here: product data fills in the
// receiver's ID, version and texts, and a protocol array fills in the capability table. The array
// decoder walks tagged entries and remembers the last A entry, because the D entries after it get
// their meaning from it and from their position. When the fallback is installed, product ID and
// version select a built-in array, which is converted to packet bytes and sent through the same
// decoder. Product data must therefore be decoded before the fallback is requested.
int read_s16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }
// Unsigned, low byte first: F5 01 gives 501.
int read_u16(const std::uint8_t* p) { return p[0] | p[1] << 8; }

}  // namespace

// Returns -1 only for a packet too short to hold both numbers and at least one byte of text.
// Faulty text is noted but still gives 0, because the ID and version have already been stored by
// then.
int decode_product_data(core::Reporter& rep, ProductData& product, std::span<const std::uint8_t> data) {
    if (data.size() <= 4) {
        rep.note(core::MSG_TEXT, "invalid ID record");
        return -1;
    }
    // Both numbers are signed, so FF FF reads as -1, the same value that marks an ID not yet
    // received.
    product.product_id = read_s16(&data[0]);
    product.software_version = read_s16(&data[2]);
    auto text = data.subspan(4);
    auto nul = std::find(text.begin(), text.end(), std::uint8_t{0});
    if (nul == text.end()) {
        // No string at all: an empty description and no further strings.
        rep.note(core::MSG_TEXT, "invalid cstring in frame");
        product.description.clear();
        product.info.clear();
        return 0;
    }
    product.description.assign(text.begin(), nul);
    // Index of the first byte after the description's NUL. With the text \"AB\" it is 4 + 2 + 1 =
    // 7, and a nine-byte packet leaves two bytes for further strings.
    std::size_t p = 4 + product.description.size() + 1;
    if (p >= data.size()) return 0;
    // A closing NUL is required because the loop below steps one past each NUL it finds; without
    // it the last search would stop at the end of the data and the step would leave the range.
    if (data.back() != 0) {
        rep.note(core::MSG_TEXT, "invalid info strings in ID record");
        return 0;
    }
    product.info.clear();
    auto start = data.begin() + static_cast<std::ptrdiff_t>(p);
    while (start != data.end()) {
        auto end = std::find(start, data.end(), std::uint8_t{0});
        // Two NULs in a row give an empty string, which is kept as an entry of its own.
        product.info.emplace_back(start, end);
        start = end + 1;
    }
    return 0;
}

namespace {

using Entry = int Capabilities::*;

// One transfer or data protocol of the capability table: the entry that
// records its announcement and the entries of the data types after it.
struct ProtocolRow {
    // The number after the letter A, as it appears in the array.
    int number;
    // Pointers to members let one decoder fill any entry of the table, so a further protocol needs
    // a row rather than code, unless it also sets limits.
    Entry available;
    // What is stored in the entry. Variants share one entry and differ here: A300, A301 and A302
    // store 0, 1 and 2 in track_transfer.
    int value;
    // Entries for the D numbers in the order they follow the A number. Unused places are null
    // member pointers and must not be used for access, which is what type_count guards.
    std::array<Entry, 3> types;
    int type_count;
};

using C = Capabilities;

// The order of the types is significant: A301 expects its header type first and its point type
// second, while A300 has only the point type. A010 and A011 both write command_protocol, so the
// later one in an array wins.
constexpr ProtocolRow protocol_rows[] = {
    {10, &C::command_protocol, 0, {}, 0},
    {11, &C::command_protocol, 1, {}, 0},
    {100, &C::waypoint_transfer, 0, {&C::waypoint_type}, 1},
    {101, &C::waypoint_category_transfer, 0, {&C::waypoint_category_type}, 1},
    {200, &C::route_transfer, 0, {&C::route_header_type, &C::route_waypoint_type}, 2},
    {201, &C::route_transfer, 1, {&C::route_header_type, &C::route_waypoint_type, &C::route_link_type}, 3},
    {300, &C::track_transfer, 0, {&C::track_point_type}, 1},
    {301, &C::track_transfer, 1, {&C::track_header_type, &C::track_point_type}, 2},
    {302, &C::track_transfer, 2, {&C::track_header_type, &C::track_point_type}, 2},
    {400, &C::proximity_transfer, 0, {&C::proximity_type}, 1},
    {500, &C::almanac_transfer, 0, {&C::almanac_type}, 1},
    {600, &C::date_time, 0, {&C::date_time_type}, 1},
    {650, &C::flightbook_transfer, 0, {&C::flightbook_type}, 1},
    {700, &C::position, 0, {&C::position_type}, 1},
    {800, &C::pvt, 0, {&C::pvt_type}, 1},
    {801, &C::a801, 0, {&C::a801_type}, 1},
    {802, &C::a802, 0, {&C::a802_type}, 1},
    {900, &C::a900, 0, {}, 0},
    {901, &C::a901, 0, {}, 0},
    {902, &C::a902, 0, {}, 0},
    {903, &C::a903, 0, {}, 0},
    {906, &C::lap_transfer, 0, {&C::lap_type}, 1},
    {1000, &C::run_transfer, 0, {&C::run_type}, 1},
    {1002, &C::workout_transfer, 0, {&C::workout_type}, 1},
    {1003, &C::workout_occurrence_transfer, 0, {&C::workout_occurrence_type}, 1},
    {1004, &C::fitness_profile, 0, {&C::fitness_profile_type}, 1},
    {1005, &C::workout_limits, 0, {&C::workout_limits_type}, 1},
    {1006, &C::course_transfer, 0, {&C::course_type}, 1},
    {1007, &C::course_lap_transfer, 0, {&C::course_lap_type}, 1},
    {1008, &C::course_point_transfer, 0, {&C::course_point_type}, 1},
    {1009, &C::course_limits, 0, {&C::course_limits_type}, 1},
    {1012, &C::course_track_transfer, 0, {&C::course_track_header_type, &C::course_track_point_type}, 2},
};

// A null result makes the array decoder reject the array.
const ProtocolRow* find_protocol(int number) {
    for (const auto& r : protocol_rows)
        if (r.number == number) return &r;
    return nullptr;
}

// Maximum text lengths, copied into the waypoint or the route waypoint limits depending on the
// protocol that named the type.
struct Lengths {
    int name, comment;
};

// Name and comment lengths of a waypoint record type; D110 is a route
// waypoint type too (A201 D202 D110 D210 is a normal array).
bool waypoint_lengths(int type, Lengths& out) {
    // An unknown type leaves the output untouched and returns false, so the caller keeps its
    // earlier limits.
    switch (type) {
    case 100: case 101: case 102: case 103: case 104: case 107:
    case 150: case 151: case 152: case 154: case 155: out = {6, 40}; return true;
    case 105: out = {245, 0}; return true;
    case 106: out = {242, 0}; return true;
    case 108: case 109: out = {51, 51}; return true;
    case 110: out = {37, 37}; return true;
    default: return false;
    }
}

// Stores one D number and derives the limits that follow from it. Here count is the one-based
// position after the A entry. For A201 D202 D110 D210, the first call stores 202 as the header
// type and makes route names required with length 255, the second stores 110 and sets both route
// waypoint lengths to 37, and the third stores only the link type 210.
void data_type(core::Reporter& rep, Capabilities& caps, const ProtocolRow& a, int count, int type) {
    auto& lim = caps.device_limits;
    if (count > a.type_count) return;  // undocumented extra type: passed over
    // Stored before the type is checked, so an unknown type is noted but still appears in the
    // table. The test above keeps the index inside the array and off the null places.
    caps.*a.types[static_cast<std::size_t>(count - 1)] = type;
    Lengths len{};
    switch (a.number) {
    case 100:
        if (waypoint_lengths(type, len)) {
            lim.waypoint_name = len.name;
            lim.waypoint_comment = len.comment;
        } else {
            rep.note(core::MSG_TEXT, "invalid data type for A100 protocol");
        }
        break;
    case 200:
    case 201:
        // Position decides the meaning, not the number: 201 is a header type in first place, and
        // in second place it would be looked up as a waypoint type.
        if (count == 1) {
            switch (type) {
            case 200: lim.route_name = 0; lim.route_names_required = 0; break;
            case 201: lim.route_name = 20; lim.route_names_required = 0; break;
            case 202: lim.route_name = 255; lim.route_names_required = 1; break;
            default:
                rep.note(core::MSG_TEXT, core::format("invalid header type for A%d protocol", a.number));
            }
        } else if (count == 2) {
            if (waypoint_lengths(type, len)) {
                lim.route_waypoint_name = len.name;
                lim.route_waypoint_comment = len.comment;
            } else {
                rep.note(core::MSG_TEXT, core::format("invalid data type for A%d protocol", a.number));
            }
        }
        break;
    case 301:
    case 302:
    // Runs for the header type and again for the point type, with the same result. A300 has no
    // header type and does not come here.
    case 1012: lim.track_names_required = 1; break;
    default: break;
    }
}

}  // namespace

// Each entry takes three bytes: a letter and a 16-bit number, low byte first, so 41 C9 00 is A201.
// Entries are applied as they are read, which means that those before a rejected one stay in the
// table when -1 is returned. Entries the array does not name keep their previous values.
int decode_protocol_array(core::Reporter& rep, core::TransferLog& log, Capabilities& caps,
                          std::span<const std::uint8_t> data) {
    // The length test also keeps every read in the loop in range, since each step uses exactly
    // three bytes.
    if (data.empty() || data.size() % 3 != 0) {
        rep.note(core::MSG_TEXT, "invalid mode array");
        return -1;
    }
    log.text("", true);
    log.text("Protocol information:", true);
    // Stays null until the first A entry, so a D entry that comes earlier can be recognised.
    const ProtocolRow* current = nullptr;  // the last A entry
    int count = 0;
    std::size_t n = data.size() / 3;
    for (std::size_t i = 0; i < n; ++i) {
        char tag = static_cast<char>(data[3 * i]);
        int number = read_u16(&data[3 * i + 1]);
        // Lets an A entry and its D entries be logged as one group: the flag passed to the log is
        // true only for the last of them. The index test comes first, so the final entry does not
        // look past the data.
        bool next_is_d = i + 1 < n && data[3 * (i + 1)] == 'D';
        switch (tag) {
        case 'P':
            count = 0;
            log.text(core::format("P%03d", number).c_str(), true);
            break;
        case 'L':
            count = 0;
            if (number < 0 || number > 2) {
                rep.note(core::MSG_TEXT, "no such protocol LXX");
                return -1;
            }
            caps.link_protocol = number;
            log.text(core::format("L%03d", number).c_str(), true);
            break;
        case 'A':
            // Logged before the lookup, so the log also shows the number of a protocol that is
            // then rejected.
            log.text(core::format("A%03d", number).c_str(), !next_is_d);
            count = 0;
            current = find_protocol(number);
            if (!current) {
                rep.note(core::MSG_TEXT, "no such protocol AXX");
                return -1;
            }
            // Only the announcement is recorded here; the type entries wait for the D entries that
            // follow.
            caps.*current->available = current->value;
            break;
        case 'D':
            // Counted before use, so the first D entry after an A entry has position 1.
            ++count;
            log.text(core::format("D%03d", number).c_str(), !next_is_d);
            // A command protocol carries no data types, and a D entry after one ends the program.
            // After other protocols without types, such as A900, it is only noted and decoding
            // goes on.
            if (current && (current->number == 10 || current->number == 11))
                rep.fatal(core::MSG_TEXT, "unkown AXX protocol in data field decoder");
            if (!current || current->type_count == 0) {
                rep.note(core::MSG_TEXT, "unkown AXX protocol in data field decoder");
                // Leaves the switch, not the loop; the next entry is still read.
                break;
            }
            data_type(rep, caps, *current, count, number);
            break;
        // An entry with any other letter is skipped without a note.
        default: break;
        }
    }
    log.text("Protocol decoder terminated normally", true);
    log.text("", true);
    return 0;
}

namespace {

// The built-in arrays, each after its P000.
constexpr std::string_view fallback_arrays[] = {
    "L001 A010 A100 D100 A200 D200 D100 A500 D500 A600 D600 A700 D700",
    "L001 A010 A100 D100 A200 D200 D100 A400 D400 A500 D500 A600 D600 A700 D700",
    "L001 A010 A100 D100 A200 D200 D151 A400 D151 A500 D500 A600 D600 A700 D700",
    "L001 A010 A100 D152 A200 D200 D152 A300 D300 A400 D152 A500 D500 A600 D600 A700 D700",
    "L001 A010 A100 D101 A200 D201 D101 A300 D300 A400 D101 A500 D500 A600 D600 A700 D700",
    "L001 A010 A100 D102 A200 D201 D102 A300 D300 A400 D102 A500 D500 A600 D600 A700 D700",
    "L001 A010 A100 D152 A200 D200 D152 A300 D300 A500 D500 A600 D600 A700 D700",
    "L001 A010 A100 D151 A200 D201 D151 A300 D300 A500 D500 A600 D600 A700 D700",
    "L001 A010 A100 D100 A200 D200 D100 A300 D300 A400 D400 A500 D500 A600 D600 A700 D700",
    "L001 A010 A100 D152 A200 D201 D152 A300 D300 A500 D500 A600 D600 A700 D700",
    "L001 A010 A100 D154 A200 D201 D154 A400 D400 A500 D501 A600 D600 A700 D700",
    "L001 A010 A100 D155 A200 D201 D155 A300 D300 A500 D501 A600 D600 A700 D700",
    "L001 A010 A100 D104 A200 D201 D104 A300 D300 A500 D501 A600 D600 A700 D700",
    "L001 A010 A100 D100 A200 D201 D100 A300 D300 A400 D400 A500 D500 A600 D600 A700 D700",
    "L001 A010 A100 D100 A200 D201 D100 A300 D300 A400 D400 A500 D501 A600 D600 A700 D700",
    "L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501 A600 D600 A700 D700",
    "L001 A010 A100 D103 A200 D201 D103 A300 D300 A500 D501 A600 D600 A700 D700",
    "L001 A010 A100 D102 A200 D201 D102 A300 D300 A400 D102 A500 D501 A600 D600 A700 D700",
    "L002 A011 A100 D150 A200 D201 D150 A400 D450 A500 D550 A600 D600 A700 D700",
    "L001 A010 A100 D152 A200 D201 D152 A300 D300 A500 D501 A600 D600 A700 D700",
};

// Maps a set of products and an inclusive range of software versions to a built-in array. The
// array number is one-based, leaving 0 free to mean that nothing was found.
struct FallbackRow {
    std::array<int, 9> products;  // 0 ends the list
    int min_version, max_version;
    int array;
};

// The full range of a signed 16-bit number, which is how the version is read, so a row with both
// bounds matches every version.
constexpr int any_low = -32768, any_high = 32767;

// The first matching row wins. Products listed more than once have ranges that do not overlap, so
// their order does not matter: product 36 gets array 4 at version 299 and array 7 at version 300.
// A new row should keep to this or be placed with care.
constexpr FallbackRow fallback_rows[] = {
    {{7}, any_low, any_high, 1},
    {{14}, any_low, any_high, 2},
    {{15}, any_low, any_high, 3},
    {{22}, any_low, any_high, 4},
    {{36}, any_low, 299, 4},
    {{36}, 300, any_high, 7},
    {{29}, any_low, 399, 5},
    {{29}, 400, any_high, 6},
    {{44}, any_low, any_high, 5},
    {{39}, any_low, any_high, 8},
    {{13, 18, 23, 24, 25, 35, 42}, any_low, any_high, 9},
    {{45}, any_low, any_high, 10},
    {{48}, any_low, any_high, 11},
    {{71}, any_low, any_high, 12},
    {{72}, any_low, any_high, 13},
    {{31, 41, 47, 55, 56, 59, 61, 62, 74}, any_low, any_high, 14},
    {{77}, any_low, 300, 15},
    {{77}, 301, 349, 16},
    {{77}, 361, any_high, 16},
    {{77}, 350, 360, 17},
    {{87, 95, 96, 100, 105, 106}, any_low, any_high, 16},
    {{73, 97}, any_low, any_high, 17},
    {{49, 76, 88}, any_low, any_high, 18},
    {{20, 33, 34, 52, 64, 98}, any_low, any_high, 19},
    {{50, 53, 112}, any_low, any_high, 20},
};

// Converts the text form to the bytes a receiver would send. It expects one letter, three digits
// and a single space between entries, and does not check them. \"D501\" becomes 44 F5 01, as 501
// is 1 * 256 + 245.
std::vector<std::uint8_t> array_bytes(std::string_view text) {
    // The leading entry is the P000 that the texts leave out.
    std::vector<std::uint8_t> out = {'P', 0, 0};
    // Five characters per step cover an entry and its space; testing for four accepts the last
    // entry, which has no space after it.
    for (std::size_t i = 0; i + 4 <= text.size(); i += 5) {
        int number = 0;
        for (std::size_t k = 1; k < 4; ++k) number = number * 10 + (text[i + k] - '0');
        out.push_back(static_cast<std::uint8_t>(text[i]));
        out.push_back(static_cast<std::uint8_t>(number & 0xFF));
        out.push_back(static_cast<std::uint8_t>(number >> 8));
    }
    return out;
}

}  // namespace

// Returns 0 when no row covers the product and version.
int fallback_array_number(int product_id, int software_version) {
    for (const auto& r : fallback_rows) {
        bool listed = std::find(r.products.begin(), r.products.end(), product_id) != r.products.end();
        // The unused places of a product list are zeros, so an ID of 0 would be found in almost
        // every row without the first test.
        if (product_id != 0 && listed && software_version >= r.min_version && software_version <= r.max_version)
            return r.array;
    }
    return 0;
}

std::string_view fallback_array_text(int number) {
    // Number 0, the result for an unknown product, gives an empty text here instead of an index of
    // -1.
    if (number < 1 || number > static_cast<int>(std::size(fallback_arrays))) return {};
    return fallback_arrays[number - 1];
}

// Fills the capability table for a receiver whose protocols are taken from its product ID. Product
// 77 with version 355, for example, selects array 17. Nothing is reset first, so entries that the
// array does not name keep their values.
void install_fallback(core::Reporter& rep, core::TransferLog& log, Capabilities& caps, const ProductData& product) {
    if (product.product_id == -1) rep.fatal(core::MSG_TEXT, "fallback protocol requires ID");
    int n = fallback_array_number(product.product_id, product.software_version);
    if (n == 0) {
        rep.fatal(core::MSG_TEXT, std::to_string(product.product_id) + " unknown ID in protocol fallback");
    }
    // The rows hold array numbers from 1 to 20, matching the twenty texts, so the index is in
    // range once 0 has been ruled out.
    auto bytes = array_bytes(fallback_arrays[n - 1]);
    // The result is not needed: the built-in texts use only L, A and D entries that the decoder
    // accepts.
    decode_protocol_array(rep, log, caps, bytes);
}

}  // namespace protocol

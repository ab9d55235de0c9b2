// SPDX-License-Identifier: MIT
#include "symbols/garmin_symbols.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace symbols {

// number, name, primary
const GarminSymbolName garmin_symbol_names[] = {
    {16384, "Airport", true},
    {8204, "Amusement Park", true},
    {169, "Ball Park", true},
    {6, "Bank", true},
    {13, "Bar", true},
    {8244, "Beach", true},
    {1, "Bell", true},
    {150, "Boat Ramp", true},
    {8205, "Bowling", true},
    {8233, "Bridge", true},
    {8234, "Building", true},
    {151, "Campground", true},
    {170, "Car", true},
    {8206, "Car Rental", true},
    {8207, "Car Repair", true},
    {8235, "Cemetery", true},
    {8236, "Church", true},
    {179, "Circle with X", true},
    {8203, "City (Capitol)", true},
    {8200, "City (Large)", true},
    {8199, "City (Medium)", true},
    {8198, "City (Small)", true},
    {8198, "Small City", false},
    {8237, "Civil", true},
    {8262, "Contact, Afro", true},
    {8272, "Contact, Alien", true},
    {8258, "Contact, Ball Cap", true},
    {8259, "Contact, Big Ears", true},
    {8271, "Contact, Biker", true},
    {8273, "Contact, Bug", true},
    {8274, "Contact, Cat", true},
    {8275, "Contact, Dog", true},
    {8263, "Contact, Dreadlocks", true},
    {8264, "Contact, Female1", true},
    {8265, "Contact, Female2", true},
    {8266, "Contact, Female3", true},
    {8261, "Contact, Goatee", true},
    {8268, "Contact, Kung-Fu", true},
    {8276, "Contact, Pig", true},
    {8270, "Contact, Pirate", true},
    {8267, "Contact, Ranger", true},
    {8257, "Contact, Smiley", true},
    {8260, "Contact, Spike", true},
    {8269, "Contact, Sumo", true},
    {165, "Controlled Area", true},
    {8220, "Convenience Store", true},
    {8238, "Crossing", true},
    {164, "Dam", true},
    {166, "Danger Area", true},
    {8218, "Department Store", true},
    {4, "Diver Down Flag 1", true},
    {5, "Diver Down Flag 2", true},
    {154, "Drinking Water", true},
    {177, "Exit", true},
    {8208, "Fast Food", true},
    {7, "Fishing Area", true},
    {8209, "Fitness Center", true},
    {178, "Flag", true},
    {8245, "Forest", true},
    {8, "Gas Station", true},
    {8255, "Geocache", true},
    {8256, "Geocache Found", true},
    {8239, "Ghost Town", true},
    {16393, "Glider Area", true},
    {8197, "Golf Course", true},
    {2, "Green Diamond", true},
    {15, "Green Square", true},
    {16388, "Heliport", true},
    {9, "Horn", true},
    {171, "Hunting Area", true},
    {157, "Information", true},
    {8240, "Levee", true},
    {12, "Light", true},
    {8221, "Live Theater", true},
    {173, "Lodging", true},
    {173, "Hotel", false},
    {21, "Man Overboard", true},
    {0, "Marina", true},
    {156, "Medical Facility", true},
    {8195, "Mile Marker", true},
    {8241, "Military", true},
    {174, "Mine", true},
    {8210, "Movie Theater", true},
    {8211, "Museum", true},
    {22, "Navaid, Amber", true},
    {23, "Navaid, Black", true},
    {24, "Navaid, Blue", true},
    {25, "Navaid, Green", true},
    {26, "Navaid, Green/Red", true},
    {27, "Navaid, Green/White", true},
    {28, "Navaid, Orange", true},
    {29, "Navaid, Red", true},
    {30, "Navaid, Red/Green", true},
    {31, "Navaid, Red/White", true},
    {32, "Navaid, Violet", true},
    {33, "Navaid, White", true},
    {34, "Navaid, White/Green", true},
    {35, "Navaid, White/Red", true},
    {8242, "Oil Field", true},
    {16395, "Parachute Area", true},
    {159, "Park", true},
    {158, "Parking Area", true},
    {8212, "Pharmacy", true},
    {160, "Picnic Area", true},
    {8213, "Pizza", true},
    {8214, "Post Office", true},
    {16389, "Private Field", true},
    {37, "Radio Beacon", true},
    {3, "Red Diamond", true},
    {16, "Red Square", true},
    {10, "Residence", true},
    {10, "House", false},
    {11, "Restaurant", true},
    {167, "Restricted Area", true},
    {152, "Restroom", true},
    {8215, "RV Park", true},
    {8226, "Scales", true},
    {161, "Scenic Area", true},
    {8216, "School", true},
    {16402, "Seaplane Base", true},
    {19, "Shipwreck", true},
    {172, "Shopping Center", true},
    {16392, "Short Tower", true},
    {153, "Shower", true},
    {162, "Skiing Area", true},
    {14, "Skull and Crossbones", true},
    {16390, "Soft Field", true},
    {8217, "Stadium", true},
    {8246, "Summit", true},
    {163, "Swimming Area", true},
    {16391, "Tall Tower", true},
    {155, "Telephone", true},
    {8227, "Toll Booth", true},
    {8196, "TracBack Point", true},
    {175, "Trail Head", true},
    {176, "Truck Stop", true},
    {8243, "Tunnel", true},
    {16394, "Ultralight Area", true},
    {8282, "Water Hydrant", true},
    {18, "Waypoint", true},
    {17, "White Buoy", true},
    {36, "White Dot", true},
    {8219, "Zoo", true},
    {8286, "Flag, Red", true},
    {8284, "Flag, Blue", true},
    {8285, "Flag, Green", true},
    {8289, "Pin, Red", true},
    {8287, "Pin, Blue", true},
    {8288, "Pin, Green", true},
    {8292, "Diamond, Red", true},
    {8290, "Diamond, Blue", true},
    {8291, "Diamond, Green", true},
    {8293, "Bike Trail", true},
    {181, "Fishing Hot Spot Facility", true},
    {8249, "Police Station", true},
    {8251, "Ski Resort", true},
    {8252, "Ice Skating", true},
    {8253, "Wrecker", true},
    {184, "Anchor Prohibited", true},
    {185, "Beacon", true},
    {186, "Coast Guard", true},
    {187, "Reef", true},
    {188, "Weed Bed", true},
    {189, "Dropoff", true},
    {190, "Dock", true},
};

// The size is taken here because the header declares the array without one, so other files cannot
// compute it. The table has no closing row: a loop over it has to stop at this count. The header's
// extern declarations also give both constants external linkage, which a namespace-level const
// would otherwise not have.
const int garmin_symbol_name_count = static_cast<int>(std::size(garmin_symbol_names));

namespace {

// Folds only A to Z, without regard to the locale; every other byte stays as it is, so "RV Park"
// becomes "rv park". Index entries and search keys both have to pass through here, or names that
// differ only in case would not meet.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Sorted views of the table, built once: every GPX waypoint looks its
// symbol up, so a scan of the whole table per point would be felt.
struct Indexes {
    // Holds pointers to the table's string literals, which last as long as the program, so views
    // made from them never dangle.
    std::vector<std::pair<int, const char*>> by_number;      // primary names only
    std::vector<std::pair<std::string, int>> by_name;        // lower case, aliases too

    // Fills both lists in one pass over the table and then sorts them, since the lookups are
    // binary searches and would miss entries in an unsorted list.
    Indexes() {
        for (const GarminSymbolName& s : garmin_symbol_names) {
            // Leaving aliases out keeps one entry per number: 8198 is both "City (Small)" and
            // "Small City", and only the first may be written. A second primary row for a number
            // would make the name found depend on how the sort happens to place equal numbers.
            if (s.primary) by_number.emplace_back(s.number, s.name);
            by_name.emplace_back(lower(s.name), s.number);
        }
        std::sort(by_number.begin(), by_number.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        // Pairs sort by name first and by number only between equal names, which agrees with the
        // search by name alone in symbol_from_garmin_name.
        std::sort(by_name.begin(), by_name.end());
    }
};

// The lists are built on the first call, and the language guarantees that this happens once even
// when threads arrive together. After that they are only read, so callers can share the reference.
const Indexes& indexes() {
    static const Indexes built;
    return built;
}

}  // namespace

// The search stops at the first entry whose number is not below the one asked for, which need not
// be the number itself, hence the second test. For 8201, which the table does not have, it stops
// at 8203, and the result is empty.
std::string_view garmin_symbol_name(int number) {
    const auto& v = indexes().by_number;
    auto it = std::lower_bound(v.begin(), v.end(), number, [](const auto& e, int n) { return e.first < n; });
    return it != v.end() && it->first == number ? std::string_view(it->second) : std::string_view();
}

// The whole name has to match apart from case; spaces are not trimmed. Aliases are found like
// primary names, so reading "House" gives 10, and garmin_symbol_name(10) then gives "Residence":
// an alias does not survive a round trip. An empty name stops at the first entry, "airport", does
// not equal it and gives -1.
int symbol_from_garmin_name(std::string_view name) {
    const auto& v = indexes().by_name;
    // The index holds lower-case names, so the key has to be folded the same way before the
    // search.
    std::string key = lower(name);
    auto it = std::lower_bound(v.begin(), v.end(), key, [](const auto& e, const std::string& k) { return e.first < k; });
    return it != v.end() && it->first == key ? it->second : -1;
}

}  // namespace symbols

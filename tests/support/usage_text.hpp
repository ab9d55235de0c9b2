// SPDX-License-Identifier: MIT
// The option list that ends the usage text, as both the unit and the
// end-to-end tests expect it byte for byte.
#pragma once

#include <string>

namespace testsupport {

inline const std::string usage_option_list =
    "usage:\tvelmor <options>\n"
    "\t-h...........this help screen        \t-i...........no warnings\n"
    "\t-r...........routes                  \t-R<number>...route\n"
    "\t-w...........waypoints               \t-W<name>.....waypoint\n"
    "\t-t...........trackpoints             \t-T<name>.....track\n"
    "\t-c<name>.....convert file (no upload)\t-f<name>.....file\n"
    "\t-u...........upload                  \t-p...........power down\n"
    "\t-d<name>.....datum                   \t-g<name>.....grid\n"
    "\t-z<name>.....zone                    \t-n...........force DMS output\n"
    "\t-m...........force DD output         \t\n"
    "\t-s...........force DMS symbols       \t-x...........force DMS text\n"
    "\t-o...........create OziExplorer file \t-y...........create WP+ file\n"
    "\t-e...........create GPX file\n       \t\n";

}  // namespace testsupport

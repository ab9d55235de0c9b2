// SPDX-License-Identifier: MIT
// Text from files and receivers as it may go into a message: a control
// character (an escape sequence, a bell, a line end) written raw would act on
// the user's terminal, so each becomes "\xNN"; all other bytes, UTF-8
// included, stay as they are. Shared by velmor's and terrakit's messages.
#pragma once

#include <string>
#include <string_view>

namespace numtext {

inline std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) {
            out += c;
            continue;
        }
        static constexpr char hex[] = "0123456789abcdef";
        out += "\\x";
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace numtext

// SPDX-License-Identifier: MIT
// Stores such as real files hold, made from bytes: records of one name,
// records without a name, texts in every script (Latin, Cyrillic, Greek,
// CJK, emoji, combining marks), zeros and absent values, route points that
// are waypoints and route points of their own. The same bytes make the
// same store, so that a fuzz input and a test seed name one case.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/store.hpp"

namespace roundtrip {

void generate_store(core::Store& store, const std::uint8_t* data, std::size_t size);

}  // namespace roundtrip

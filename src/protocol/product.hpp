// SPDX-License-Identifier: MIT
// The receiver's description of itself: the product data packet and the
// protocol array, decoded into ProductData and the capability table, and
// the built-in protocol arrays for receivers that send none.
#pragma once

#include <cstdint>
#include <span>

#include "core/messages.hpp"
#include "protocol/capabilities.hpp"
#include "core/transfer_log.hpp"

namespace protocol {

// 0, or -1 for a record of 4 bytes or less ("invalid ID record"). The
// information strings of an earlier packet stay when this one has none or
// ends without a NUL.
int decode_product_data(core::Reporter& rep, ProductData& product, std::span<const std::uint8_t> data);

// Walks the tag/number entries into `caps`, logging them. 0, or -1 when the
// array was refused; entries set before the refusal stay set. A data type
// beyond those its protocol lists is passed over: real units announce
// undocumented ones (A800 D800 D802, A600 D600 D601).
int decode_protocol_array(core::Reporter& rep, core::TransferLog& log, Capabilities& caps,
                          std::span<const std::uint8_t> data);

// Decodes the built-in array for the product ID and software version on top
// of whatever `caps` holds. Fatal for product ID -1 and unknown products.
void install_fallback(core::Reporter& rep, core::TransferLog& log, Capabilities& caps, const ProductData& product);

// The number of the built-in array (1..20) for a product, 0 when unknown.
int fallback_array_number(int product_id, int software_version);
// The entries of built-in array `number` ("L001 A010 A100 D103 ..."); empty
// for a number outside 1..20.
std::string_view fallback_array_text(int number);

}  // namespace protocol

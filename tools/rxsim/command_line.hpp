// SPDX-License-Identifier: MIT
// What the simulators' command lines share.
#pragma once

namespace rxsim {

// The value after the option at argv[i], moving i past it. A missing value
// ends the run with the usage text and status 2, under `program`'s name.
const char* option_value(int argc, char** argv, int& i, const char* program, const char* usage);

}  // namespace rxsim

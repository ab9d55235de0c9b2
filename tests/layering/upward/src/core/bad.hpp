// SPDX-License-Identifier: MIT
// An include that points up: core is below app.
#pragma once

#include "app/run.hpp"
#include "core/text.hpp"

// SPDX-License-Identifier: MIT
// The one selection step: which sections and records of the store the
// output gets, from -w -r -t -W -R -T.
#pragma once

#include "app/file_formats.hpp"
#include "core/messages.hpp"
#include "core/settings.hpp"
#include "core/store.hpp"
#include "formats/writer.hpp"

namespace app {

// With a selection, the kinds selected (wanted even when the store has
// none); without one, every kind the store has. -W and -T pick the first
// record of that name ignoring case, -R the first route of that number; a
// filter that matches nothing is named in a message (not fatal), as the
// output format says.
formats::Selection select_records(core::Reporter& rep, const core::Store& store, const core::Options& o,
                                  const FileFormat& format);

}  // namespace app

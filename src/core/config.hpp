// SPDX-License-Identifier: MIT
// velmor.cfg: the search and the reader.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.hpp"
#include "core/settings.hpp"

namespace core {

inline constexpr const char* config_file_name = "velmor.cfg";

// The bare name if it opens for reading, else the first "<dir>/<name>" that
// opens, for the directories of `path` (a PATH value) in order. None when
// nothing opens or `path` is null.
std::optional<std::string> find_on_path(std::string_view name, const char* path);
// The same along the PATH of the environment.
std::optional<std::string> find_on_path(std::string_view name);

// The user's velmor.cfg: $XDG_CONFIG_HOME/velmor/velmor.cfg, where an unset,
// empty or relative XDG_CONFIG_HOME means $HOME/.config. Empty without HOME.
std::string user_config_file();

// The first velmor.cfg that opens: in the current directory, along PATH,
// the user's file, then `system_file` (the install prefix's; empty: none).
std::optional<std::string> find_config(const std::string& system_file);

// Reads an open configuration stream into `cfg`; `file_name` names the file
// in the warnings and the error line. A grammar error ends the run with
// status 255; a stream that cannot be read is fatal (MSG_OPEN).
int read_config(Reporter& rep, std::FILE* in, const std::string& file_name, Config& cfg);

// Finds velmor.cfg (find_config) and reads it. A file that is found but
// does not open is fatal (MSG_OPEN). Returns the name read, if any.
std::optional<std::string> load_config(Reporter& rep, Config& cfg, const std::string& system_file);

// The words of a preprocessor command (split at spaces, tabs, line ends and
// carriage returns).
std::vector<std::string> split_command(std::string_view text);

}  // namespace core

// SPDX-License-Identifier: MIT
#include "app/run.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace app {

namespace {

// The directory of this executable; empty when the system does not say.
std::filesystem::path executable_dir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return {};
    return exe.parent_path();
}

// `relative` (from the install's bin directory) seen from this executable.
// Relative, so that the tree may be installed or moved under any prefix.
std::string beside_executable(const char* relative) {
    std::filesystem::path dir = executable_dir();
    if (dir.empty()) return {};
    return (dir / relative).lexically_normal().string();
}

}  // namespace

// VELMOR_DATA_FROM_BINDIR and VELMOR_SYSCONF_FROM_BINDIR are the install
// directories relative to the install's bin directory.
InstallLayout install_layout() {
    InstallLayout layout;
    layout.data_dir = beside_executable(VELMOR_DATA_FROM_BINDIR);
    std::string sysconf = beside_executable(VELMOR_SYSCONF_FROM_BINDIR);
    if (!sysconf.empty()) layout.system_config = sysconf + "/velmor/velmor.cfg";
    return layout;
}

}  // namespace app

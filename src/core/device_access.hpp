// SPDX-License-Identifier: MIT
// Why this process may not open a device node, and what would let it in:
// for the serial port and the USB receiver alike.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Who may open a device, as far as this process can tell.
struct DeviceAccess {
    bool known = false;  // the device could be looked at
    std::string owner, group;
    unsigned mode = 0;            // permission bits
    bool is_owner = false;        // this process's user owns it
    bool group_now = false;       // this process has the device's group
    bool group_account = false;   // the user's account lists the group
};

// The device at `path` and this process's user and groups.
DeviceAccess device_access(const std::string& path);

// What a denied open says: the device's owner, group and mode, and the
// advice that fits them (group membership only where the group may use it).
// `grant` is the way in for a device only its owner may use ("a udev rule
// that ...").
std::string permission_reason(const DeviceAccess& a, std::string_view grant);

}  // namespace core

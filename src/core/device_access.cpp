// SPDX-License-Identifier: MIT
#include "core/device_access.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/messages.hpp"

namespace core {

DeviceAccess device_access(const std::string& path) {
    DeviceAccess a;
    struct stat st;
    // stat follows symbolic links, so a link to a device describes the device. On failure known
    // stays false, and permission_reason then gives no details.
    if (::stat(path.c_str(), &st) != 0) return a;
    a.known = true;
    a.mode = st.st_mode & 07777;
    a.is_owner = st.st_uid == ::geteuid();
    // sysconf returns -1 when the system sets no limit, hence the fallback size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buf(static_cast<std::size_t>(size > 0 ? size : 16384), '\0');
    passwd pw, *pwp = nullptr;
    // An id without an entry gives 0 with a null result, so both are tested; the number then
    // stands for the name. pw_name points into buf and is copied here, before buf is used again
    // below.
    a.owner = ::getpwuid_r(st.st_uid, &pw, buf.data(), buf.size(), &pwp) == 0 && pwp ? pw.pw_name
                                                                                     : std::to_string(st.st_uid);
    group gr, *grp = nullptr;
    std::string gbuf(65536, '\0');
    a.group = ::getgrgid_r(st.st_gid, &gr, gbuf.data(), gbuf.size(), &grp) == 0 && grp ? gr.gr_name
                                                                                     : std::to_string(st.st_gid);
    // getgroups need not list the effective group, so that one is compared on its own.
    a.group_now = st.st_gid == ::getegid();
    gid_t groups[256];
    int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == st.st_gid) a.group_now = true;
    // The account's groups as they will be at the next login.
    passwd me, *mep = nullptr;
    if (::getpwuid_r(::geteuid(), &me, buf.data(), buf.size(), &mep) == 0 && mep) {
        gid_t listed[256];
        int count = 256;
        if (::getgrouplist(me.pw_name, me.pw_gid, listed, &count) >= 0)
            for (int i = 0; i < count; ++i)
                if (listed[i] == st.st_gid) a.group_account = true;
    }
    return a;
}

// The branches go from the narrowest case to the widest, so their order matters: the second relies
// on the first having taken accounts whose new group only needs a fresh login.
std::string permission_reason(const DeviceAccess& a, std::string_view grant) {
    std::string reason = "permission denied";
    if (!a.known) return reason;
    reason += core::format(" (owner %s, group %s, mode %04o); ", a.owner.c_str(), a.group.c_str(), a.mode);
    // The group needs both read and write: mode 0660 passes, while 0640 leaves only 040 and fails.
    bool group_may = (a.mode & 060) == 060;
    if (group_may && a.group_account && !a.group_now)
        reason += "you are in the " + a.group + " group, but this session started before that: log in again";
    else if (group_may && !a.group_now)
        reason += "add your user to the " + a.group + " group (sudo usermod -aG " + a.group +
                  " $USER), then log in again";
    else if (group_may)
        reason += "the " + a.group + " group may use it and this session is in it, yet something else (an ACL, "
                  "a security module) refuses: ask the administrator";
    else if (a.is_owner)
        reason += "the owner may not read and write it: give the owner rw (chmod u+rw)";
    else
        reason += "only " + a.owner + " may use it; " + std::string(grant) + " or the administrator can let you in";
    return reason;
}

}  // namespace core

// A setuid or setgid copy of twin-export would write with its owner's rights
// where its caller names, so the tool refuses to run as one.
#pragma once

#include <sys/types.h>

// Whether the process runs with ids other than its caller's: the effective
// user or group differs from the real one.
inline bool runs_with_borrowed_ids(uid_t real_uid, uid_t effective_uid, gid_t real_gid, gid_t effective_gid) {
    return real_uid != effective_uid || real_gid != effective_gid;
}

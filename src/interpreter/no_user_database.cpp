// The user database as the statically linked program sees it: no users.
//
// libedit looks users up in three places: completing a file name after ~ (user names, and
// the home directory a ~user stands for), tilde expansion, and the name of its default
// history file. The program reaches none of them: Tab completes only the calculator's names
// and says so to the editor (completeName sets rl_attempted_completion_over, so no file
// names are tried), nothing asks for tilde expansion, and the history is kept in memory
// with no file read or written. In a statically linked program the C library's lookups
// would load the name-service modules of the shared C library found at run time, which must
// be of the very version the program was linked with; the link sends libedit's calls here
// instead (--wrap in CMakeLists.txt), so that the program holds no user-database code and a
// lookup reached after all finds no user, the answer the editor already handles.
#include <pwd.h>
#include <sys/types.h>

#include <cstddef>

extern "C" {

struct passwd* __wrap_getpwent() {
    return nullptr;
}

void __wrap_setpwent() {}

void __wrap_endpwent() {}

struct passwd* __wrap_getpwuid(uid_t) {
    return nullptr;
}

int __wrap_getpwnam_r(const char*, struct passwd*, char*, std::size_t, struct passwd** found) {
    *found = nullptr;
    return 0;
}

int __wrap_getpwuid_r(uid_t, struct passwd*, char*, std::size_t, struct passwd** found) {
    *found = nullptr;
    return 0;
}

}  // extern "C"

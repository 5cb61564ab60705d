// Linked into every executable of the thread-sanitizer build only
// (KV_SANITIZE=thread), never into a release.
//
// QProcess starts its child with clone(CLONE_VM | CLONE_VFORK): until exec the
// child runs on the parent's memory and on the parent's thread-local storage.
// The sanitizer's clone interceptor then does its after-fork work for the
// child on the parent's own bookkeeping: with other threads running it marks
// the parent as "forked while multi-threaded", turns on the ignore of every
// later lock and unlock of the thread that started the child, and refuses to
// start threads. From then on each mutex hand-off of that thread reads as a
// race. Here such a clone runs as a plain fork instead (the child gets a copy
// of the memory, its stack included), which the sanitizer handles; the child
// still only sets itself up and calls exec, so QProcess sees no difference.
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) && !(flags & CLONE_THREAD))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}

/* Preloaded into the thread-sanitizer run only. QProcess starts children
 * with clone(CLONE_VM | CLONE_VFORK): the child runs in the parent's memory
 * until it execs, which ThreadSanitizer cannot follow; afterwards it reports
 * races between a thread that started a tool and whatever joins it, all
 * false. Here such a clone becomes a plain fork(), which ThreadSanitizer
 * understands; QProcess learns of a failed exec through its own pipe either
 * way. Every other clone (threads) passes through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <unistd.h>

int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t *parentTid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    pid_t *childTid = va_arg(rest, pid_t *);
    va_end(rest);
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD)) {
        const pid_t child = fork();
        if (child == 0)
            _exit(fn(arg));
        if (child > 0 && (flags & CLONE_PIDFD))
            *(int *)parentTid = (int)syscall(SYS_pidfd_open, child, 0);
        return child;
    }
    typedef int (*Clone)(int (*)(void *), void *, int, void *, ...);
    static Clone real;
    if (!real)
        real = (Clone)dlsym(RTLD_NEXT, "clone");
    return real(fn, stack, flags, arg, parentTid, tls, childTid);
}

/*
 * Points the stderr descriptor at /dev/null and restores it from a saved duplicate, flushing
 * before both switches so that buffered text goes where it was meant to.
 */
#include "QuietStderr.h"

#include <cstdio>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

QuietStderr::QuietStderr()
{
#ifndef _WIN32
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0)
        return;
    saved_ = dup(STDERR_FILENO);
    if (saved_ >= 0)
        dup2(null, STDERR_FILENO);
    close(null);
#endif
}

QuietStderr::~QuietStderr()
{
#ifndef _WIN32
    if (saved_ >= 0) {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
#endif
}

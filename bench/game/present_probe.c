/* Preloaded into a program the benchmark times from outside (the shipped
 * game, the peer game): wraps SDL_GL_SwapWindow. With
 * BENCH_PROBE_FIRST_FRAME set, the first present prints first_frame_ns on
 * the monotonic clock and ends the process at once; with
 * BENCH_PROBE_COUNT_FILE set, each present writes the count so far there. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;

void SDL_GL_SwapWindow(SDL_Window* window)
{
    static void (*next)(SDL_Window*);
    static int countFile = -2;
    static uint64_t presents;
    if (!next)
        next = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    next(window);
    if (getenv("BENCH_PROBE_FIRST_FRAME")) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        printf("first_frame_ns=%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        fflush(stdout);
        _exit(0);
    }
    if (countFile == -2) {
        const char* path = getenv("BENCH_PROBE_COUNT_FILE");
        countFile = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600) : -1;
    }
    ++presents;
    if (countFile >= 0 && pwrite(countFile, &presents, sizeof presents, 0) < 0) {
        close(countFile);
        countFile = -1;
    }
}

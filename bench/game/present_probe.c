/* Preloaded into a program the benchmark times from outside (the shipped
 * game, the peer game): wraps SDL_GL_SwapWindow. With
 * BENCH_PROBE_FIRST_FRAME set, the first present prints first_frame_ns on
 * the monotonic clock and ends the process at once; with
 * BENCH_PROBE_COUNT_FILE set, each present writes the count so far there.
 * It also counts the programs the GL driver (llvmpipe) compiles for its
 * shaders, one LLVM execution engine each, and prints that count with
 * first_frame_ns as llvm_modules. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;

static unsigned long long g_modules;

/* llvm::EngineBuilder::create(llvm::TargetMachine*), as the driver calls it. */
void* _ZN4llvm13EngineBuilder6createEPNS_13TargetMachineE(void* self, void* machine)
{
    static void* (*next)(void*, void*);
    if (!next)
        next = (void* (*)(void*, void*))dlsym(RTLD_NEXT, "_ZN4llvm13EngineBuilder6createEPNS_13TargetMachineE");
    ++g_modules;
    return next(self, machine);
}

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
        printf("first_frame_ns=%lld llvm_modules=%llu\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec,
               g_modules);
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

/* Test-side modem lines for pseudo-terminals.
 *
 * Linux ptys have no modem lines, so TIOCMGET on a pty slave fails. Preloaded into a
 * process (LD_PRELOAD), this library answers the modem-line requests for pty slaves
 * from files that the simulated printer keeps: $KD_MODEM_DIR/ptsN holds the TIOCM bits
 * of /dev/pts/N in decimal. Setting lines (TIOCMBIS, TIOCMBIC, TIOCMSET) is accepted and
 * ignored. Every other request, and every other file, goes to the real ioctl. i386 glibc
 * calls __ioctl_time64 as well as ioctl, so both names are interposed. With KD_MODEM_LOG
 * set to a file, each answer to TIOCMGET appends a line to it: the CLOCK_MONOTONIC_RAW
 * nanoseconds and the bits answered (a test sees when the lines were first read low). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>

typedef int (*ioctl_fn)(int, unsigned long, ...);

static int pty_number(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return -1;
  unsigned int major_number = major(info.st_rdev);
  if (major_number < 136 || major_number > 143) return -1;
  return (int)((major_number - 136) * 256 + minor(info.st_rdev));
}

/* 1 when the request was answered here. */
static int answer(int fd, unsigned long request, void* argument, int* result) {
  if (request != TIOCMGET && request != TIOCMBIS && request != TIOCMBIC && request != TIOCMSET) return 0;
  const char* dir = getenv("KD_MODEM_DIR");
  if (!dir || !*dir) return 0;
  int pts = pty_number(fd);
  if (pts < 0) return 0;
  *result = 0;
  if (request != TIOCMGET) return 1;
  char path[4096];
  snprintf(path, sizeof(path), "%s/pts%d", dir, pts);
  int lines = 0;
  FILE* file = fopen(path, "r");
  if (file) {
    if (fscanf(file, "%d", &lines) != 1) lines = 0;
    fclose(file);
  }
  if (argument) *(int*)argument = lines;
  const char* log = getenv("KD_MODEM_LOG");
  if (log && *log) {
    FILE* out = fopen(log, "a");
    if (out) {
      struct timespec t;
      clock_gettime(CLOCK_MONOTONIC_RAW, &t);
      fprintf(out, "%lld %d\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec, lines);
      fclose(out);
    }
  }
  return 1;
}

static int forward(const char* name, int fd, unsigned long request, void* argument) {
  ioctl_fn next = (ioctl_fn)dlsym(RTLD_NEXT, name);
  if (!next) next = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  return next(fd, request, argument);
}

static int handle(const char* name, int fd, unsigned long request, void* argument) {
  int result = 0;
  if (answer(fd, request, argument, &result)) return result;
  return forward(name, fd, request, argument);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  return handle("ioctl", fd, request, argument);
}

int __ioctl_time64(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  return handle("__ioctl_time64", fd, request, argument);
}

/* A serial line's transmit side for pseudo-terminals, for the bench.
 *
 * A pty takes some 20 KB before a writer waits, where a real serial driver's queue is a
 * 16-byte transmit FIFO that empties at the line rate. Preloaded (LD_PRELOAD) with
 * KD_LINE_FIFO=N set, this library gives every pty slave such a FIFO of N bytes: a write
 * takes only what fits (the FIFO drains at the line rate set on the descriptor, 10 bits
 * a byte) and forwards it at once. With no room, a non-blocking descriptor gets EAGAIN
 * after waiting at most a quarter of a millisecond for room, so a caller that waits for the descriptor
 * (as Wine's overlapped WriteFile does) is paced without being held inside the call; a
 * blocking descriptor waits for room. Every other file goes to the real write. With
 * KD_LINE_LOG=FILE set as well, each write to the FIFO appends a line to FILE: the
 * CLOCK_MONOTONIC_RAW nanoseconds of the write and the bytes it took (a test sees when
 * bytes went onto the line, whatever the reader at the far end was doing then). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

typedef ssize_t (*write_fn)(int, const void*, size_t);

static const long long kMaxWaitNs = 250000; /* longest stay in a non-blocking write */

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static long long g_empty_at; /* when the FIFO's last byte has left */

static int is_pty_slave(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return 0;
  unsigned int major_number = major(info.st_rdev);
  return major_number >= 136 && major_number <= 143;
}

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long byte_ns(int fd) {
  static const struct {
    speed_t code;
    long long baud;
  } kRates[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},     {B9600, 9600},    {B19200, 19200},
                {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
  struct termios settings;
  long long baud = 9600;
  if (tcgetattr(fd, &settings) == 0) {
    speed_t code = cfgetospeed(&settings);
    for (size_t i = 0; i < sizeof(kRates) / sizeof(kRates[0]); ++i) {
      if (kRates[i].code == code) baud = kRates[i].baud;
    }
  }
  return 10000000000LL / baud;
}

static void sleep_ns(long long ns) {
  struct timespec t = {(time_t)(ns / 1000000000LL), (long)(ns % 1000000000LL)};
  nanosleep(&t, NULL);
}

static ssize_t real_write(int fd, const void* data, size_t count) {
  static write_fn next;
  if (!next) next = (write_fn)dlsym(RTLD_NEXT, "write");
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  return next(fd, data, count);
}

static void log_write(ssize_t taken) {
  const char* path = getenv("KD_LINE_LOG");
  if (!path || !*path || taken <= 0) return;
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC_RAW, &t);
  char line[64];
  const int length = snprintf(line, sizeof line, "%lld %zd\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec, taken);
  const int log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) return;
  const ssize_t logged = real_write(log, line, (size_t)length); /* a short write loses a line of the log only */
  (void)logged;
  close(log);
}

ssize_t write(int fd, const void* data, size_t count) {
  const char* fifo_text = getenv("KD_LINE_FIFO");
  const long long fifo = fifo_text ? atoll(fifo_text) : 0;
  if (fifo <= 0 || count == 0 || !is_pty_slave(fd)) return real_write(fd, data, count);
  const int blocking = !(fcntl(fd, F_GETFL) & O_NONBLOCK);
  const long long per_byte = byte_ns(fd);
  const long long entered = now_ns();
  pthread_mutex_lock(&g_lock);
  for (;;) {
    const long long now = now_ns();
    if (g_empty_at < now) g_empty_at = now;
    const long long queued = (g_empty_at - now + per_byte - 1) / per_byte;
    const long long room = fifo - queued;
    if (room > 0) {
      const size_t take = count < (size_t)room ? count : (size_t)room;
      const ssize_t written = real_write(fd, data, take);
      if (written > 0) g_empty_at += written * per_byte;
      log_write(written);
      pthread_mutex_unlock(&g_lock);
      return written;
    }
    /* room for one more byte once the oldest has left */
    long long wait = g_empty_at - (fifo - 1) * per_byte - now;
    if (wait < 1000) wait = 1000;
    if (!blocking) {
      const long long left = kMaxWaitNs - (now - entered);
      if (left <= 0) {
        pthread_mutex_unlock(&g_lock);
        errno = EAGAIN;
        return -1;
      }
      if (wait > left) wait = left;
    }
    pthread_mutex_unlock(&g_lock);
    sleep_ns(wait);
    pthread_mutex_lock(&g_lock);
  }
}

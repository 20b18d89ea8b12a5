/* The floor of a run's file work: the system calls strace recorded of a run, made again by a
 * program that does nothing else, so that the run's time can be set against the time its system
 * calls take by themselves.
 *
 * syscall_floor TRACE FOLDER: in FOLDER, makes the calls of TRACE (strace's output, one call a
 * line) from the first one that names mytunes.log on: openat, read, pread64, write, close,
 * newfstatat, fstat, lseek, ftruncate, with the same flags, sizes and offsets on the same
 * files. Calls on descriptors it did not open itself (standard output, the libraries) are left
 * out. Prints the microseconds the calls took and how many were made. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum op { OPEN, READ, PREAD, WRITE, CLOSE, FSTAT, STAT, LSTAT, LSEEK, TRUNCATE };

struct call {
  enum op op;
  int fd;    /* the traced descriptor (its result for OPEN) */
  long a, b; /* sizes, offsets, flags or the mode, by op */
  char *path;
};

static const struct {
  const char *name;
  int flag;
} flags[] = {{"O_RDONLY", O_RDONLY},   {"O_WRONLY", O_WRONLY},   {"O_RDWR", O_RDWR},
             {"O_CREAT", O_CREAT},     {"O_APPEND", O_APPEND},   {"O_TRUNC", O_TRUNC},
             {"O_CLOEXEC", O_CLOEXEC}, {"O_NONBLOCK", O_NONBLOCK}, {"O_NOCTTY", O_NOCTTY},
             {"O_NOATIME", O_NOATIME}, {"O_EXCL", O_EXCL},       {"O_DIRECTORY", O_DIRECTORY}};

static int parse_flags(const char *text) {
  int out = 0;
  for (size_t i = 0; i < sizeof flags / sizeof flags[0]; ++i) {
    const size_t n = strlen(flags[i].name);
    for (const char *p = strstr(text, flags[i].name); p; p = strstr(p + 1, flags[i].name))
      if (p[n] == '|' || p[n] == ',' || p[n] == ')' || p[n] == '\0') out |= flags[i].flag;
  }
  return out;
}

/* The quoted path after the first '"' of `args`, or NULL. */
static char *quoted(const char *args) {
  const char *a = strchr(args, '"');
  if (!a) return NULL;
  const char *b = strchr(a + 1, '"');
  if (!b) return NULL;
  return strndup(a + 1, (size_t)(b - a - 1));
}

/* The last `n` comma-separated numbers before the call's closing parenthesis, into out[0..n). */
static int last_numbers(const char *line, const char *end, int n, long *out) {
  const char *p = end;
  for (int k = n - 1; k >= 0; --k) {
    const char *comma = p;
    while (comma > line && comma[-1] != ',') --comma;
    if (comma == line) return 0;
    out[k] = strtol(comma, NULL, 10);
    p = comma - 1;
  }
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: syscall_floor TRACE FOLDER\n");
    return 2;
  }
  FILE *in = fopen(argv[1], "r");
  if (!in) {
    perror(argv[1]);
    return 1;
  }
  size_t count = 0, size = 1024;
  struct call *calls = malloc(size * sizeof *calls);
  char *line = NULL;
  size_t cap = 0;
  int started = 0;
  while (getline(&line, &cap, in) > 0) {
    char *name = line;
    while (*name >= '0' && *name <= '9') ++name; /* strace -f's pid */
    while (*name == ' ') ++name;
    char *paren = strchr(name, '(');
    /* The call's closing parenthesis: the last " = " of the line, spaces before it skipped. */
    char *end = NULL;
    for (char *eq = strstr(name, " = "); eq; eq = strstr(eq + 1, " = ")) end = eq;
    if (end) {
      while (end > name && end[-1] == ' ') --end;
      if (end > name && end[-1] == ')') {
        --end;
      } else {
        end = NULL;
      }
    }
    if (!paren || !end) continue;
    *paren = '\0';
    /* A failed open or stat is made again (it costs what it costs); other failures are not. */
    const int failed = strstr(end, " = -1") != NULL;
    if (failed && strcmp(name, "openat") && strcmp(name, "newfstatat")) continue;
    const char *args = paren + 1;
    const long result = strtol(strstr(end, " = ") + 3, NULL, 10);
    if (!started && strstr(args, "mytunes.log")) started = 1;
    if (!started) continue;
    struct call c = {0};
    long n[2] = {0, 0};
    if (!strcmp(name, "openat")) {
      c.op = OPEN;
      c.fd = failed ? -1 : (int)result;
      c.path = quoted(args);
      c.a = parse_flags(args);
      c.b = 0644;
    } else if (!strcmp(name, "read") || !strcmp(name, "write")) {
      c.op = name[0] == 'r' ? READ : WRITE;
      c.fd = atoi(args);
      if (!last_numbers(args, end, 1, n)) continue;
      c.a = n[0];
    } else if (!strcmp(name, "pread64")) {
      c.op = PREAD;
      c.fd = atoi(args);
      if (!last_numbers(args, end, 2, n)) continue;
      c.a = n[0];
      c.b = n[1];
    } else if (!strcmp(name, "close")) {
      c.op = CLOSE;
      c.fd = atoi(args);
    } else if (!strcmp(name, "fstat")) {
      c.op = FSTAT;
      c.fd = atoi(args);
    } else if (!strcmp(name, "newfstatat")) {
      if (strstr(args, "AT_EMPTY_PATH") && !failed) {
        c.op = FSTAT;
        c.fd = atoi(args);
      } else {
        c.op = strstr(args, "AT_SYMLINK_NOFOLLOW") ? LSTAT : STAT;
        c.path = quoted(args);
      }
    } else if (!strcmp(name, "lseek")) {
      c.op = LSEEK;
      c.fd = atoi(args);
      c.b = strstr(args, "SEEK_END") ? SEEK_END : strstr(args, "SEEK_CUR") ? SEEK_CUR : SEEK_SET;
      c.a = strtol(strchr(args, ',') + 1, NULL, 10);
    } else if (!strcmp(name, "ftruncate")) {
      c.op = TRUNCATE;
      c.fd = atoi(args);
      c.a = strtol(strchr(args, ',') + 1, NULL, 10);
    } else {
      continue;
    }
    if ((c.op == OPEN || c.op == STAT || c.op == LSTAT) && !c.path) continue;
    if (count == size) calls = realloc(calls, (size *= 2) * sizeof *calls);
    calls[count++] = c;
  }
  fclose(in);
  free(line);
  if (chdir(argv[2]) != 0) {
    perror(argv[2]);
    return 1;
  }

  static char buffer[1 << 20];
  memset(buffer, 'x', sizeof buffer);
  int fds[4096]; /* traced descriptor -> this one's, -1 when not opened here */
  for (int i = 0; i < 4096; ++i) fds[i] = -1;
  struct stat st;
  size_t made = 0;
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  for (size_t i = 0; i < count; ++i) {
    const struct call *c = &calls[i];
    const int fd = c->fd >= 0 && c->fd < 4096 ? fds[c->fd] : -1;
    const size_t bytes = (size_t)c->a < sizeof buffer ? (size_t)c->a : sizeof buffer;
    switch (c->op) {
      case OPEN: {
        const int opened = open(c->path, (int)c->a, (mode_t)c->b);
        if (c->fd >= 0 && c->fd < 4096) {
          fds[c->fd] = opened;
        } else if (opened >= 0) {
          close(opened);
        }
        break;
      }
      case STAT:
        stat(c->path, &st);
        break;
      case LSTAT:
        lstat(c->path, &st);
        break;
      default:
        if (fd < 0) continue;
        switch (c->op) {
          case READ:
            if (read(fd, buffer, bytes) < 0) return 1;
            break;
          case PREAD:
            if (pread(fd, buffer, bytes, c->b) < 0) return 1;
            break;
          case WRITE:
            if (write(fd, buffer, bytes) < 0) return 1;
            break;
          case CLOSE:
            close(fd);
            fds[c->fd] = -1;
            break;
          case FSTAT:
            fstat(fd, &st);
            break;
          case LSEEK:
            lseek(fd, c->a, (int)c->b);
            break;
          case TRUNCATE:
            if (ftruncate(fd, c->a) != 0) return 1;
            break;
          default:
            break;
        }
    }
    ++made;
  }
  clock_gettime(CLOCK_MONOTONIC, &t1);
  const double micros = (double)(t1.tv_sec - t0.tv_sec) * 1e6 + (double)(t1.tv_nsec - t0.tv_nsec) / 1e3;
  printf("%.0f us %zu calls\n", micros, made);
  return 0;
}

/* sdcrun: runs one command and reports its wall time, CPU time and peak
 * memory with microsecond resolution (GNU time rounds to 10 ms).
 *   sdcrun REPORT_FILE [-o STDOUT_FILE] COMMAND [ARG...]
 * REPORT_FILE receives "wall_s cpu_s peak_kib exit_status". The command is
 * started from this small process, so its peak is its own, not its parent's. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fputs("usage: sdcrun REPORT_FILE [-o STDOUT_FILE] COMMAND [ARG...]\n", stderr);
        return 2;
    }
    const char* report = argv[1];
    const char* out = NULL;
    int first = 2;
    if (strcmp(argv[2], "-o") == 0 && argc > 4) {
        out = argv[3];
        first = 4;
    }
    double start = now();
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        if (out != NULL) {
            int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
            close(fd);
        }
        execvp(argv[first], argv + first);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) < 0) return 1;
    double wall = now() - start;
    double cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 +
                 (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec * 1e-6;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    FILE* f = fopen(report, "w");
    if (f == NULL) return 1;
    fprintf(f, "%.6f %.6f %ld %d\n", wall, cpu, usage.ru_maxrss, code);
    fclose(f);
    return code;
}

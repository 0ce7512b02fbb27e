// A one-directory FUSE file system whose statfs does what a control file says, so
// that tests can give a program a drive that answers, fails, answers late or hangs:
//
//   stallfs CONTROL MOUNTPOINT      (runs in the foreground until unmounted)
//
// CONTROL holds one word, read afresh on every statfs:
//   answer     999 MiB in all, 250.5 MiB available (4 KiB blocks)
//   eio        fails with EIO
//   delay MS   answers after MS milliseconds
//   hang       does not answer while the word stays "hang" (a dead network server);
//              writing anything else releases the waiting calls. A call whose caller
//              is interrupted by a signal gives up with EINTR, as Windows gives up
//              the calls of a process it ends (under Wine that is a signal)
//   hangall PID the same, and the file lookups (getattr) of the program's helpers
//              (the processes named Spacelet... but PID) hang too, as they do on a
//              dead share; attributes are never cached, so every lookup asks. Other
//              processes' lookups answer: Wine looks at every drive as any process
//              starts, so no test tool could start otherwise; and it keeps the
//              program's Unix working directory on the drive (PID's, the program's
//              own), where its own machinery looks, which a Windows program has not
// Every statfs that arrives is counted in CONTROL.calls, one line each, which names the
// thread that asked (its id, its process's id and its name) and the time (monotonic ms).
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char* control;
static char calls[4096];

static void ReadControl(char* word, size_t size, long* ms) {
    word[0] = '\0';
    *ms = 0;
    FILE* f = fopen(control, "r");
    if (f == NULL) {
        return;
    }
    char line[128] = "";
    if (fgets(line, sizeof line, f) != NULL) {
        char w[32] = "";
        if (sscanf(line, "%31s %ld", w, ms) >= 1) {
            snprintf(word, size, "%s", w);
        }
    }
    fclose(f);
}

static void Nap(long ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// The first line of /proc/TID/NAME into TEXT ("?" when it cannot be read).
static void ReadProc(int tid, const char* name, char* text, size_t size) {
    char file[64];
    snprintf(file, sizeof file, "/proc/%d/%s", tid, name);
    snprintf(text, size, "?");
    FILE* f = fopen(file, "r");
    if (f != NULL) {
        if (fgets(text, (int)size, f) != NULL) {
            text[strcspn(text, "\n")] = '\0';
        }
        fclose(f);
    }
}

// The process of thread TID (-1 when it cannot be read).
static int TgidOf(int tid) {
    char status[4096] = "";
    int tgid = -1;
    char file[64];
    snprintf(file, sizeof file, "/proc/%d/status", tid);
    FILE* f = fopen(file, "r");
    if (f != NULL) {
        status[fread(status, 1, sizeof status - 1, f)] = '\0';
        fclose(f);
        const char* line = strstr(status, "Tgid:");
        if (line != NULL) {
            tgid = atoi(line + 5);
        }
    }
    return tgid;
}

// One line in CONTROL.calls for the statfs being answered.
static void LogCall(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int tid = (int)fuse_get_context()->pid; // the asking thread
    char comm[64];
    ReadProc(tid, "comm", comm, sizeof comm);
    const int tgid = TgidOf(tid); // the process the thread belongs to
    FILE* log = fopen(calls, "a");
    if (log != NULL) {
        fprintf(log, "statfs tid=%d tgid=%d comm=%s ms=%lld\n", tid, tgid, comm,
                (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000);
        fclose(log);
    }
}

// True when the calling thread belongs to one of the program's helpers: a process
// named Spacelet... other than the program, EXCEPT.
static int CallerIsHelper(long except) {
    const int tid = (int)fuse_get_context()->pid;
    char comm[64];
    ReadProc(tid, "comm", comm, sizeof comm);
    return strncmp(comm, "Spacelet", 8) == 0 && TgidOf(tid) != except;
}

// Reads the control word, waiting while it says to hang: "hang" holds statfs, and
// "hangall" the helpers' lookups too. False when the caller was interrupted.
static int ReadControlAfterHang(char* word, size_t size, long* ms, int lookup) {
    ReadControl(word, size, ms);
    const int held = !lookup || CallerIsHelper(*ms);
    while (held && ((!lookup && strcmp(word, "hang") == 0) || strcmp(word, "hangall") == 0)) {
        if (fuse_interrupted()) {
            return 0;
        }
        Nap(50);
        ReadControl(word, size, ms);
    }
    return 1;
}

static int StatFs(const char* path, struct statvfs* s) {
    (void)path;
    LogCall();
    char word[32];
    long ms;
    if (!ReadControlAfterHang(word, sizeof word, &ms, 0)) {
        return -EINTR;
    }
    if (strcmp(word, "eio") == 0) {
        return -EIO;
    }
    if (strcmp(word, "delay") == 0) {
        Nap(ms);
    }
    memset(s, 0, sizeof *s);
    s->f_bsize = 4096;
    s->f_frsize = 4096;
    s->f_blocks = 999 * 256;
    s->f_bfree = 250 * 256 + 128;
    s->f_bavail = 250 * 256 + 128;
    s->f_namemax = 255;
    return 0;
}

static int GetAttr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    char word[32];
    long ms;
    if (!ReadControlAfterHang(word, sizeof word, &ms, 1)) {
        return -EINTR;
    }
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
}

static int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                   enum fuse_readdir_flags flags) {
    (void)offset;
    (void)fi;
    (void)flags;
    if (strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    fill(buf, ".", NULL, 0, 0);
    fill(buf, "..", NULL, 0, 0);
    return 0;
}

static const struct fuse_operations kOperations = {
    .getattr = GetAttr,
    .readdir = ReadDir,
    .statfs = StatFs,
};

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: stallfs CONTROL MOUNTPOINT\n");
        return 2;
    }
    control = argv[1];
    snprintf(calls, sizeof calls, "%s.calls", control);
    char* args[] = {argv[0], "-f", "-o", "fsname=stallfs,default_permissions,attr_timeout=0,entry_timeout=0",
                    argv[2], NULL};
    return fuse_main(5, args, &kOperations, NULL);
}

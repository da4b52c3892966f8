/* The floor that opening and saving a .QEL table are held to: the least work either
 * could do with the file's bytes, in C-style code with nothing kept, on one thread.
 *
 *   qel_floor open FILE       reads FILE, unscrambles it and splits it into lines
 *   qel_floor parse FILE      the same, and reads each cell line's four numbers from the
 *                             right (record, column, flags, colour)
 *   qel_floor save FILE OUT   reads and unscrambles FILE, then writes the plain bytes
 *                             scrambled again to OUT as a save does (temporary file,
 *                             fsync, rename)
 *   qel_floor copy FILE OUT   reads, unscrambles, splits and parses FILE as parse does,
 *                             and writes each block scrambled again to OUT as save does
 *
 * Each prints the seconds the whole of it took on standard output, then the lines or
 * bytes it saw. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const size_t kChunk = 1048576;
static const size_t kBlock = 4 << 20;

static const char kKey[] = "qv%47!kwTRM3816";
static unsigned char pattern[kChunk + 1];

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Byte a of a 1 MiB chunk, counted from 1, takes key character (a mod L) + 1; a stream of
 * k MiB + 1 bytes keeps its last byte in the chunk before. */
static void scramble(unsigned char* p, size_t n, unsigned long long offset, unsigned long long length)
{
    for (size_t i = 0; i < n; ++i) {
        const unsigned long long at = offset + i;
        const int tail = length > kChunk && length % kChunk == 1 && at == length - 1;
        p[i] ^= pattern[tail ? kChunk : (size_t)(at % kChunk)];
    }
}

/* The same with the chunk boundaries hoisted out of the inner loop, as a careful reader would. */
static void scrambleRun(unsigned char* p, size_t n, unsigned long long offset, unsigned long long length)
{
    size_t done = 0;
    while (done < n) {
        const unsigned long long at = offset + done;
        if (length > kChunk && length % kChunk == 1 && at + (n - done) >= length) {
            scramble(p + done, n - done, at, length);
            return;
        }
        const size_t in = (size_t)(at % kChunk);
        size_t run = kChunk - in;
        if (run > n - done)
            run = n - done;
        const unsigned char* k = pattern + in;
        unsigned char* q = p + done;
        for (size_t i = 0; i < run; ++i)
            q[i] ^= k[i];
        done += run;
    }
}

static int fail(const char* what, const char* name)
{
    fprintf(stderr, "qel_floor: %s %s\n", what, name);
    return 1;
}

/* The digits that end at `end`, read leftwards up to a '#' (a '-' before them allowed):
 * their value, and `end` moved to the '#'. Returns 0 when there is no such number. */
static int numberBefore(const unsigned char* begin, const unsigned char** end, long long* value)
{
    const unsigned char* p = *end;
    long long v = 0, scale = 1;
    while (p > begin && p[-1] >= '0' && p[-1] <= '9' && scale <= 1000000000000LL) {
        v += (p[-1] - '0') * scale;
        scale *= 10;
        --p;
    }
    if (p > begin && p[-1] == '-') {
        v = -v;
        --p;
    }
    if (p == *end || p == begin || p[-1] != '#')
        return 0;
    *value = v;
    *end = p - 1;
    return 1;
}

/* A cell line's record, column, flags and colour, read from the right, added to `sum`, so
 * that none of it can be left out; 0 for a line that is no cell line. */
static int parseLine(const unsigned char* begin, const unsigned char* end, long long* sum)
{
    long long record = 0, column = 0, flags = 0, colour = 0;
    if (end > begin && end[-1] == '\r')
        --end;
    if (!numberBefore(begin, &end, &record) || !numberBefore(begin, &end, &column) ||
        !numberBefore(begin, &end, &flags) || !numberBefore(begin, &end, &colour))
        return 0;
    *sum += record + column + flags + colour;
    return 1;
}

struct Lines {
    unsigned long long lines, cells, longest;
    long long sum;
};

/* Splits buf[0, have) into lines, parsing them when asked; returns where the unfinished
 * line begins. */
static unsigned char* splitLines(unsigned char* buf, size_t have, int parsing, struct Lines* seen)
{
    unsigned char* p = buf;
    unsigned char* end = buf + have;
    for (unsigned char* nl; (nl = (unsigned char*)memchr(p, '\n', (size_t)(end - p))) != NULL; p = nl + 1) {
        const unsigned long long len = (unsigned long long)(nl - p);
        seen->longest = len > seen->longest ? len : seen->longest;
        ++seen->lines;
        if (parsing)
            seen->cells += (unsigned long long)parseLine(p, nl, &seen->sum);
    }
    return p;
}

static int finishFile(int fd, const char* temp, const char* out)
{
    return fsync(fd) == 0 && close(fd) == 0 && rename(temp, out) == 0;
}

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    const int saving = strcmp(mode, "save") == 0;
    const int copying = strcmp(mode, "copy") == 0;
    const int parsing = copying || strcmp(mode, "parse") == 0;
    const int writing = saving || copying;
    if (!(writing || parsing || strcmp(mode, "open") == 0) || argc != (writing ? 4 : 3)) {
        fprintf(stderr, "usage: qel_floor open|parse FILE | qel_floor save|copy FILE OUT\n");
        return 1;
    }
    for (size_t i = 0; i <= kChunk; ++i)
        pattern[i] = (unsigned char)kKey[(i + 1) % (sizeof kKey - 1)];

    const double start = now();
    FILE* in = fopen(argv[2], "rb");
    if (in == NULL)
        return fail("cannot open", argv[2]);
    setvbuf(in, NULL, _IONBF, 0);
    fseek(in, 0, SEEK_END);
    const unsigned long long length = (unsigned long long)ftell(in);
    rewind(in);
    char temp[4096];
    if (writing)
        snprintf(temp, sizeof temp, "%s.floor-tmp", argv[3]);

    if (!saving) {
        /* One block at a time, the unfinished line carried to the front of the next; a copy
         * writes each block scrambled again once its lines are read. */
        const int fd = copying ? open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
        if (copying && fd < 0)
            return fail("cannot create", temp);
        unsigned char* buf = (unsigned char*)malloc(2 * (size_t)kBlock);
        unsigned char* block = (unsigned char*)malloc(kBlock);
        size_t have = 0;
        unsigned long long offset = 0;
        struct Lines seen = {0, 0, 0, 0};
        for (;;) {
            const size_t n = fread(buf + have, 1, kBlock, in);
            if (n == 0)
                break;
            scrambleRun(buf + have, n, offset, length);
            const unsigned char* rest = splitLines(buf, have + n, parsing, &seen);
            if (copying) {
                memcpy(block, buf + have, n);
                scrambleRun(block, n, offset, length);
                if (write(fd, block, n) != (ssize_t)n)
                    return fail("cannot write", temp);
            }
            offset += n;
            have = (size_t)(buf + have + n - rest);
            memmove(buf, rest, have);
        }
        seen.lines += have > 0;
        fclose(in);
        free(buf);
        free(block);
        if (copying && !finishFile(fd, temp, argv[3]))
            return fail("cannot finish", argv[3]);
        printf("%.3f\n%llu lines", now() - start, seen.lines);
        if (parsing)
            printf(", %llu cell lines (numbers adding up to %lld)", seen.cells, seen.sum);
        printf("\n");
        return seen.longest > 0 ? 0 : 1;
    }

    /* The whole plain text is held as a save's table would be, then written out in blocks. */
    unsigned char* all = (unsigned char*)malloc(length + 1);
    if (fread(all, 1, length, in) != length)
        return fail("cannot read", argv[2]);
    fclose(in);
    scrambleRun(all, length, 0, length);
    const double written = now();

    const int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return fail("cannot create", temp);
    unsigned char* block = (unsigned char*)malloc(kBlock);
    for (unsigned long long at = 0; at < length;) {
        const size_t n = length - at < kBlock ? (size_t)(length - at) : (size_t)kBlock;
        memcpy(block, all + at, n);
        scrambleRun(block, n, at, length);
        if (write(fd, block, n) != (ssize_t)n)
            return fail("cannot write", temp);
        at += n;
    }
    if (!finishFile(fd, temp, argv[3]))
        return fail("cannot finish", argv[3]);
    free(block);
    free(all);
    printf("%.3f\n%llu bytes (read and unscrambled in %.3f s)\n", now() - start, length, written - start);
    return 0;
}

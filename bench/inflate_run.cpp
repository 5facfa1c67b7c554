// The inflate floor as a program: what any extractor must at least do to get at a document's
// text. It starts, maps the file, and inflates once each Flate stream that extracting the
// document decodes, then exits; the benchmark times it as it times the extractors.
//
//     inflate_run FILE LIST
//
// LIST is what `inflate_floor --list FILE LIST` writes: one line per stream, giving its offset
// in the file, its compressed length and its decoded length. The output of every stream goes to
// one buffer of the largest decoded size, so that the floor touches no more memory than it must.
// It uses the C library and zlib only, so that the process loads nothing more than they need.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

struct Entry {
    uint64_t offset, rawLength, decodedLength;
};

[[noreturn]] void Fail(const char* what, const char* arg) {
    std::fprintf(stderr, "inflate_run: %s %s\n", what, arg);
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: inflate_run FILE LIST\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0) Fail("cannot read", argv[1]);
    const size_t size = static_cast<size_t>(st.st_size);
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED) Fail("cannot map", argv[1]);
    const auto* file = static_cast<const uint8_t*>(map);

    std::FILE* list = std::fopen(argv[2], "r");
    if (!list) Fail("cannot read", argv[2]);
    size_t count = 0, capacity = 0;
    Entry* entries = nullptr;
    uint64_t largest = 0;
    Entry e{};
    while (std::fscanf(list, "%" SCNu64 " %" SCNu64 " %" SCNu64, &e.offset, &e.rawLength,
                       &e.decodedLength) == 3) {
        if (e.offset > size || e.rawLength > size - e.offset) Fail("entry outside", argv[1]);
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 1024;
            entries = static_cast<Entry*>(std::realloc(entries, capacity * sizeof(Entry)));
            if (!entries) Fail("out of memory reading", argv[2]);
        }
        entries[count++] = e;
        if (e.decodedLength > largest) largest = e.decodedLength;
    }
    std::fclose(list);

    // One spare byte: a stream that decodes to more than its recorded length fails below.
    auto* out = static_cast<uint8_t*>(std::malloc(largest + 1));
    if (!out) Fail("out of memory for", argv[1]);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) Fail("cannot start zlib for", argv[1]);
    for (size_t i = 0; i < count; ++i) {
        // Inflating alone: zlib's Adler-32 check of the output is left out (the extraction
        // checks it with kernels of its own, so the check is no part of zlib's floor).
        if (inflateReset(&z) != Z_OK || inflateValidate(&z, 0) != Z_OK)
            Fail("cannot reset zlib for", argv[1]);
        z.next_in = const_cast<Bytef*>(file + entries[i].offset);
        z.avail_in = static_cast<uInt>(entries[i].rawLength);
        z.next_out = out;
        z.avail_out = static_cast<uInt>(largest + 1);
        if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != entries[i].decodedLength)
            Fail("a stream does not inflate to its decoded length in", argv[1]);
    }
    inflateEnd(&z);
    std::printf("%zu\n", count);
    return 0;
}

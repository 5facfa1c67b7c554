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

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint64_t kOutputSlack = 258;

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

    // The list is read whole and its numbers parsed by hand: scanf would cost the floor more
    // than inflating small streams does.
    std::FILE* list = std::fopen(argv[2], "rb");
    if (!list) Fail("cannot read", argv[2]);
    size_t textSize = 0, textCapacity = 1 << 16;
    char* text = static_cast<char*>(std::malloc(textCapacity));
    for (size_t got;
         text && (got = std::fread(text + textSize, 1, textCapacity - textSize, list)) > 0;) {
        textSize += got;
        if (textSize == textCapacity) {
            textCapacity *= 2;
            text = static_cast<char*>(std::realloc(text, textCapacity));
        }
    }
    if (!text || std::ferror(list)) Fail("cannot read", argv[2]);
    std::fclose(list);
    size_t count = 0, capacity = 0;
    Entry* entries = nullptr;
    uint64_t largest = 0;
    const char* p = text;
    const char* const end = text + textSize;
    // The next number of the list, past the white space before it; false at the end.
    auto number = [&](uint64_t& v) {
        while (p < end && (*p == ' ' || *p == '\n'))
            ++p;
        if (p == end || *p < '0' || *p > '9') return false;
        for (v = 0; p < end && *p >= '0' && *p <= '9'; ++p)
            v = v * 10 + static_cast<uint64_t>(*p - '0');
        return true;
    };
    Entry e{};
    while (number(e.offset)) {
        if (!number(e.rawLength) || !number(e.decodedLength)) Fail("malformed list", argv[2]);
        if (e.offset > size || e.rawLength > size - e.offset) Fail("entry outside", argv[1]);
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 1024;
            entries = static_cast<Entry*>(std::realloc(entries, capacity * sizeof(Entry)));
            if (!entries) Fail("out of memory reading", argv[2]);
        }
        entries[count++] = e;
        if (e.decodedLength > largest) largest = e.decodedLength;
    }
    if (p != end) Fail("malformed list", argv[2]);
    std::free(text);

    // Room past the largest: a stream that decodes to more than its recorded length fails
    // below, and zlib's fast loop, which wants room for a longest match (258 bytes), runs to
    // the end of every stream instead of ending in its symbol-at-a-time loop.
    auto* out = static_cast<uint8_t*>(std::malloc(largest + kOutputSlack));
    if (!out) Fail("out of memory for", argv[1]);
    // Inflating alone: zlib's Adler-32 check of the output is left out (the extraction checks
    // it with kernels of its own, so the check is no part of zlib's floor). The setting lasts
    // through the resets, as the extraction relies on.
    z_stream z{};
    if (inflateInit(&z) != Z_OK || inflateValidate(&z, 0) != Z_OK)
        Fail("cannot start zlib for", argv[1]);
    for (size_t i = 0; i < count; ++i) {
        if (inflateReset(&z) != Z_OK) Fail("cannot reset zlib for", argv[1]);
        z.next_in = const_cast<Bytef*>(file + entries[i].offset);
        z.avail_in = static_cast<uInt>(entries[i].rawLength);
        z.next_out = out;
        z.avail_out = static_cast<uInt>(largest + kOutputSlack);
        if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != entries[i].decodedLength)
            Fail("a stream does not inflate to its decoded length in", argv[1]);
    }
    inflateEnd(&z);
    std::printf("%zu\n", count);
    return 0;
}

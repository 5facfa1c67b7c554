// The inflate floor of a document: the time zlib alone needs to inflate, once each, the Flate
// streams that extracting the document's text decodes. No extraction can be faster than this.
//
//     inflate_floor FILE [RUNS]
//     inflate_floor --list FILE LIST
//
// The document is opened and its text extracted once (to nowhere) with the library; the streams
// decoded by then are the cross-reference streams of the Prev chain, the content streams of
// every page (given back after their page ran, inflated again here to learn their length) and
// every other loaded stream object that holds decoded bytes of its own (fonts' streams, object
// streams). Their undecoded bytes are then inflated RUNS times (default 7) into buffers made
// beforehand; only the zlib calls are timed. Prints one line:
//
//     <median seconds> <streams> <decoded bytes> <decoded bytes kept>
//
// "kept" is the part of the decoded data in memory at once: what the document holds until it
// is closed (everything but the cross-reference streams and the content given back), and the
// largest content stream, which was held while it ran.
//
// With --list it writes, instead, the offset in the file, compressed length and decoded length
// of each of those streams, one stream per line, to LIST: the input of inflate_run, which the
// benchmark times as a whole process.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "document/document.h"
#include "driver/driver.h"
#include "pdf/lexer.h"
#include "platform/exceptions.h"
#include "platform/output.h"

namespace {

using namespace vellumine;

class CNullOutput : public COutputStream {
  public:
    void Write(std::span<const uint8_t>) override {}
    int Close() override { return 0; }
};

struct FlateInput {
    const uint8_t* raw;
    size_t rawLength;
    size_t decodedLength;
};

bool IsFlate(const CPDFStream& s) {
    const CPDFObject* filter = s.m_pDict->Lookup("Filter", OBJ_NAME | OBJ_ARRAY, false);
    if (!filter) return false;
    if (filter->m_nKind == OBJ_NAME) return filter->m_text == "FlateDecode";
    const auto& a = static_cast<const CPDFArray&>(*filter);
    const CPDFObject* first = a.GetSize() == 1 ? a.GetResolvedAt(0) : nullptr;
    return first && first->m_nKind == OBJ_NAME && first->m_text == "FlateDecode";
}

FlateInput InputOf(CPDFStream& s) {
    int32_t n = s.m_pDict->Lookup("Length", OBJ_INTEGER, true)->GetInt();
    n = std::clamp(n, 0, s.m_nRawAvail);
    return {s.m_pRaw, static_cast<size_t>(n), static_cast<size_t>(s.GetDataLength())};
}

// The cross-reference streams of the Prev chain: the sections at startxref and at each
// trailer's Prev that are not classic tables.
void AddXRefStreams(CPDFDoc& doc, std::vector<FlateInput>& inputs,
                    std::vector<std::unique_ptr<CPDFObject>>& holder) {
    int32_t pos = doc.m_nFileSize;
    doc.GetPrevLine(pos);  // %%EOF
    const uint8_t* offsetLine = doc.GetPrevLine(pos);
    const uint8_t* end = doc.m_pFileData + doc.m_nFileSize;
    std::vector<int64_t> offsets = {
        AtoI(std::string_view(reinterpret_cast<const char*>(offsetLine), end - offsetLine))};
    for (const auto& trailer : doc.m_trailers) {
        const CPDFObject* prev = trailer->Lookup("Prev", OBJ_INTEGER, false);
        if (prev) offsets.push_back(prev->GetInt());
    }
    for (int64_t offset : offsets) {
        if (offset < 0 || offset >= doc.m_nFileSize) continue;
        CPDFLexer lexer(doc.m_pFileData + offset, static_cast<int32_t>(doc.m_nFileSize - offset));
        if (!lexer.GetToken() || lexer.Token() == "xref") continue;
        lexer.GetToken();
        lexer.GetToken();
        auto obj = ParseObject(lexer, &doc);
        if (!obj || obj->m_nKind != OBJ_STREAM) continue;
        auto& s = static_cast<CPDFStream&>(*obj);
        if (!IsFlate(s)) continue;
        inputs.push_back(InputOf(s));
        holder.push_back(std::move(obj));
    }
}

// zlib decodes in its fast loop only while the room left for output is at least the longest
// match (258 bytes); with less it goes a symbol at a time. The floor gives it that room.
constexpr size_t kOutputSlack = 258;

double InflateAll(const std::vector<FlateInput>& inputs, std::vector<std::vector<uint8_t>>& outs) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // One state for all the streams, reset for each, as the extraction keeps one. Inflating
    // alone, without zlib's Adler-32 check, as inflate_run does; the setting lasts through the
    // resets.
    z_stream z{};
    if (inflateInit(&z) != Z_OK || inflateValidate(&z, 0) != Z_OK) std::abort();
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (inflateReset(&z) != Z_OK) std::abort();
        z.next_in = const_cast<Bytef*>(inputs[i].raw);
        z.avail_in = static_cast<uInt>(inputs[i].rawLength);
        z.next_out = outs[i].data();
        z.avail_out = static_cast<uInt>(outs[i].size());
        const int r = inflate(&z, Z_FINISH);
        if (r != Z_STREAM_END || z.total_out != inputs[i].decodedLength) {
            std::fprintf(stderr, "stream %zu does not inflate to its decoded length\n", i);
            std::exit(1);
        }
    }
    inflateEnd(&z);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// Writes the streams' places in the file for inflate_run; every stream must lie inside it.
int WriteList(const CPDFDoc& doc, const std::vector<FlateInput>& inputs, const char* path) {
    std::FILE* f = std::fopen(path, "w");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    const uint8_t* file = doc.m_pFileData;
    for (const FlateInput& in : inputs) {
        if (in.raw < file || in.raw + in.rawLength > file + doc.m_nFileSize) {
            std::fprintf(stderr, "a stream lies outside the file\n");
            std::fclose(f);
            return 1;
        }
        std::fprintf(f, "%td %zu %zu\n", in.raw - file, in.rawLength, in.decodedLength);
    }
    return std::fclose(f) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    const bool list = argc == 4 && std::string_view(argv[1]) == "--list";
    if (!list && (argc < 2 || argc > 3)) {
        std::fprintf(stderr,
                     "usage: inflate_floor FILE [RUNS]\n       inflate_floor --list FILE LIST\n");
        return 2;
    }
    const char* path = list ? argv[2] : argv[1];
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 7;
    CPDFDoc doc;
    std::vector<FlateInput> inputs;
    std::vector<std::unique_ptr<CPDFObject>> holder;
    size_t kept = 0;
    try {
        doc.Open(path);
        CNullOutput out;
        ExtractText(doc, out);
        AddXRefStreams(doc, inputs, holder);
        // Every page's content streams, which the document gave back after their page (the
        // largest of them was held while it ran), then every other stream holding decoded
        // bytes of its own.
        std::set<const CPDFStream*> seen;
        size_t largestContent = 0;
        auto* root = static_cast<CPDFDict*>(doc.m_trailers[0]->Lookup("Root", OBJ_DICT, true));
        auto* pages = static_cast<CPDFDict*>(root->Lookup("Pages", OBJ_DICT, true));
        for (int32_t i = 0; i < doc.m_nPages; ++i) {
            CPDFDict* page = doc.FindPage(i, pages, 0);
            if (!page) break;
            CPDFObject* contents = page->Lookup("Contents", OBJ_ARRAY | OBJ_STREAM, false);
            std::vector<CPDFObject*> streams;
            if (contents && contents->m_nKind == OBJ_STREAM) streams.push_back(contents);
            if (contents && contents->m_nKind == OBJ_ARRAY) {
                const auto& array = static_cast<const CPDFArray&>(*contents);
                for (int32_t k = 0; k < array.GetSize(); ++k)
                    streams.push_back(array.GetResolvedAt(k));
            }
            for (CPDFObject* obj : streams) {
                auto* s = static_cast<CPDFStream*>(obj);
                if (!obj || obj->m_nKind != OBJ_STREAM || !IsFlate(*s) || !seen.insert(s).second)
                    continue;
                inputs.push_back(InputOf(*s));
                largestContent = std::max(largestContent, inputs.back().decodedLength);
            }
        }
        doc.m_xref.ForEachLoaded([&](CPDFObject& obj) {
            if (!obj.Is(OBJ_STREAM)) return;
            auto& s = static_cast<CPDFStream&>(obj);
            if (!s.m_bDecoded || !s.m_bOwnData || !IsFlate(s) || !seen.insert(&s).second) return;
            inputs.push_back(InputOf(s));
            kept += inputs.back().decodedLength;
        });
        kept += largestContent;
    } catch (const CException& e) {
        ReportException(e);
        return 1;
    }
    if (list) return WriteList(doc, inputs, argv[3]);
    size_t decoded = 0;
    std::vector<std::vector<uint8_t>> outs;
    for (const FlateInput& in : inputs) {
        decoded += in.decodedLength;
        // Room past the end: a stream that decodes to more than its recorded length fails, and
        // zlib's fast loop, which wants room for a longest match, runs to the stream's end.
        outs.emplace_back(in.decodedLength + kOutputSlack);
    }
    std::vector<double> times;
    for (int r = 0; r < runs; ++r)
        times.push_back(InflateAll(inputs, outs));
    std::sort(times.begin(), times.end());
    std::printf("%.6f %zu %zu %zu\n", times[times.size() / 2], inputs.size(), decoded, kept);
    return 0;
}

// Builds small PDF files in memory for tests. Every offset (object headers, cross-reference
// entries, startxref, Prev, Length) is computed while the bytes are written, so a fixture is
// written as its objects and stays valid when one of them changes.
//
//     PdfBuilder b;                                      // starts with "%PDF-1.5\n"
//     int font = b.Add(HelveticaFont());
//     b.AddPages({"BT /F1 12 Tf (Hello) Tj ET"},
//                "<< /Font << /F1 " + Ref(font) + " >> >>");
//     std::string pdf = b.BuildClassic();                // xref table, trailer with /Root
//
// Each Build* call writes the objects given since the previous call, then one cross-reference
// section for them and the end-of-file lines ("startxref", the offset, "%%EOF"). The first call
// describes objects 0 to Size - 1; every later call appends an incremental update whose section
// describes only the objects changed since the previous call and has /Prev pointing at the
// previous section. Classic tables and cross-reference streams can be mixed in one chain.
//
// Hostile fixtures: SetRaw places verbatim bytes where an object should be, SetOffset makes an
// entry point anywhere, AppendRaw writes bytes between objects, options override Length, Size,
// Prev, W, Index and the entry endings, and the result is an ordinary string to cut or edit.
// Bytes after LastXRefOffset() can be edited freely: no offset points past the section start.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumine::test {

// zlib-wrapped deflate data (compress2), as FlateDecode expects.
std::string Flate(std::string_view data);

// "N G R".
std::string Ref(int num, int gen = 0);

// "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>".
std::string HelveticaFont();

// A resources dictionary with one font: "<< /Font << /<name> <font> >> >>".
std::string FontResources(std::string_view name = "F1", std::string_view font = HelveticaFont());

// One classic cross-reference entry: 10-digit offset, space, 5-digit generation, space, type,
// then end (the two bytes " \n", " \r" or "\r\n"; "\n" gives the rejected 19-byte form).
std::string ClassicEntry(long long offset, int gen, char type, std::string_view end = "\r\n");

// "startxref\n<offset>\n%%EOF\n".
std::string EndLines(long long startxref);

struct StreamOptions {
    bool flate = false;                     // compress the data, add /Filter /FlateDecode
    bool indirectLength = false;            // /Length M 0 R, the length in its own object M
    std::string eolAfterKeyword = "\n";     // between "stream" and the data
    std::string eolBeforeEndstream = "\n";  // between the data and "endstream"
    // Length written instead of the real one.
    std::optional<long long> lengthOverride = std::nullopt;
};

// Options of both section forms. Trailer entries: /Size and /Prev come first, then `trailer`
// (unset: "/Root R 0 R" when a root is known from SetRoot or AddPages, otherwise nothing),
// then `extraTrailer` (for example "/Info 5 0 R").
struct ClassicOptions {
    std::optional<std::string> trailer = std::nullopt;
    std::string extraTrailer = "";
    std::string entryEnd = "\r\n";
    // (first, count) subsection headers, each followed by the entries first .. first+count-1.
    // Empty: one subsection, 0 to Size - 1 in the first section, or from the lowest to the
    // highest changed object in an update (unchanged objects in between repeat their entries).
    std::vector<std::pair<int, int>> subsections = {};
    std::optional<int> size = std::nullopt;        // /Size written instead of the computed one
    std::optional<long long> prev = std::nullopt;  // /Prev written instead of the previous one
    bool chain = true;                             // write /Prev in an update
    bool writeEnd = true;                          // write the startxref and %%EOF lines
};

struct XRefStreamOptions {
    std::optional<std::string> trailer = std::nullopt;
    std::string extraTrailer = "";
    // Field widths: written as /W and used to encode the entries (a missing width counts as
    // 0; a value too wide for its field keeps its low bytes). wText replaces the written array.
    std::vector<int> w = {1, 3, 2};
    std::string wText = "";
    // Flat (first, count) pairs written as /Index and used to encode the entries. Unset: no
    // Index in the first section (objects 0 to Size - 1), the runs of changed objects in an
    // update.
    std::optional<std::vector<int>> index = std::nullopt;
    bool flate = false;
    std::string type = "/XRef";  // value of /Type; empty leaves the entry out
    int objectNumber = 0;        // the stream's own object number; 0 takes the next one
    // /Size written instead of the computed one; the entries stay those of the computed Size.
    std::optional<int> size = std::nullopt;
    std::optional<long long> prev = std::nullopt;
    bool chain = true;
    bool writeEnd = true;
};

// The objects AddPages created.
struct PageTree {
    int catalog = 0;
    int pages = 0;
    std::vector<int> kids;      // one page object per content
    std::vector<int> contents;  // the content stream of each page
};

class PdfBuilder {
  public:
    explicit PdfBuilder(std::string header = "%PDF-1.5\n");

    // Objects, written as "N G obj\n<body>\nendobj\n" at the next Build* call, in call order.
    int Add(std::string body);  // the next free number, generation 0
    void Set(int num, std::string body, int gen = 0);
    int Reserve();  // a number to Set later
    // Verbatim bytes (no header, no endobj added); the entry for num points at their first byte.
    void SetRaw(int num, std::string bytes, int gen = 0);
    // Bytes written as they are between the objects, in call order.
    void AppendRaw(std::string bytes);

    // Entries without an object of their own, taking effect at the next Build* call, in call
    // order with the objects. Free: type f / 0, the next-free number in the offset field.
    // SetCompressed: type 2 (object stream, index). SetOffset: an in-use entry at offset, set
    // after the objects are written, so it wins over the object's real offset.
    void Free(int num, int gen = 1, long long nextFree = 0);
    void SetCompressed(int num, int container, int index);
    void SetOffset(int num, long long offset);

    // "<< dictEntries /Length n [/Filter /FlateDecode] >>\nstream\n<data>\nendstream".
    std::string Stream(std::string_view dictEntries, std::string_view data,
                       const StreamOptions& options = {});
    int AddStream(std::string_view dictEntries, std::string_view data, bool flate = false);
    int AddStream(std::string_view dictEntries, std::string_view data,
                  const StreamOptions& options);
    void SetStream(int num, std::string_view dictEntries, std::string_view data,
                   const StreamOptions& options = {});

    // An object stream holding (number, body) pairs: "/Type /ObjStm /N n /First f", data
    // "n1 off1 n2 off2 ...\n" then each body followed by "\n". The objects get type 2 entries,
    // which only a cross-reference stream can express. Returns the container's number.
    int AddObjectStream(const std::vector<std::pair<int, std::string>>& objects, bool flate = true);

    // Catalog, Pages node and one Page per content, each page with /Parent, /Resources
    // (omitted when resources is empty), /Contents and extraPageEntries. Sets the root.
    PageTree AddPages(const std::vector<std::string>& contents,
                      std::string_view resources = "<< >>", std::string_view extraPageEntries = "");
    void SetRoot(int num) { root_ = num; }

    // Write the pending objects and a cross-reference section; return the whole file so far.
    std::string BuildClassic(const ClassicOptions& options = {});
    std::string BuildXRefStream(const XRefStreamOptions& options = {});

    // The bytes written so far. Offsets already recorded are not adjusted when they change.
    std::string& Raw() { return out_; }
    // File offset of the object's header as last written; -1 if it is not in the file.
    long long Offset(int num) const;
    long long LastXRefOffset() const { return lastXRef_; }

  private:
    enum class Type { Free = 0, InFile = 1, Compressed = 2 };
    struct Entry {
        Type type = Type::Free;
        long long field1 = 0;  // offset, next free number or container
        int field2 = 0;        // generation or index
    };
    struct Pending {
        int num = -1;                // -1: raw bytes without an entry
        std::optional<Entry> entry;  // unset: in the file at the bytes' offset
        int gen = 0;
        std::string bytes;
    };

    void Touch(int num);
    long long WritePending();
    int ComputeSize(std::optional<int> size) const;
    std::string TrailerEntries(const std::optional<std::string>& trailer,
                               const std::string& extra) const;
    std::optional<long long> PrevValue(std::optional<long long> prev, bool chain) const;
    Entry Current(int num) const;
    void Finish(long long xrefOffset, bool writeEnd);

    std::string out_;
    std::vector<Pending> pending_;
    std::map<int, Entry> entries_;
    std::set<int> changed_;
    std::map<int, long long> offsetOverrides_;
    int next_ = 1;
    int root_ = 0;
    int sections_ = 0;
    long long lastXRef_ = -1;
};

// A one-page file with a classic table: 1 Catalog, 2 Pages, 3 Page, 4 the content stream.
std::string OnePage(std::string_view content, std::string_view resources = "<< >>",
                    std::string_view extraPageEntries = "");

// Pages 1 Catalog, 2 Pages, 3 .. 2+n the Page objects, then the n content streams.
std::string MultiPage(const std::vector<std::string>& contents,
                      std::string_view resources = "<< >>", std::string_view extraPageEntries = "");

}  // namespace vellumine::test

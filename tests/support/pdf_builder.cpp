/*
 * Assembles PDF files in memory, well formed or deliberately broken, for tests to parse. Adding an
 * object only queues its bytes and table entry; the build calls flush the queue into out_, which
 * is when offsets become known, and then write a cross-reference section. A build returns the
 * whole file so far and keeps the builder usable, so queuing more and building again makes an
 * incremental update. For that, changed_ collects the numbers touched since the last section, and
 * lastXRef_ supplies the next /Prev.
 */
#include "support/pdf_builder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace vellumine::test {

std::string Flate(std::string_view data) {
    // compressBound gives the worst case for the buffer. compress2 then replaces size with the
    // length really used, and the string is cut to it.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    int r = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                      Z_DEFAULT_COMPRESSION);
    if (r != Z_OK) throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

std::string Ref(int num, int gen) {
    return std::to_string(num) + " " + std::to_string(gen) + " R";
}

std::string HelveticaFont() {
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
}

std::string FontResources(std::string_view name, std::string_view font) {
    return "<< /Font << /" + std::string(name) + " " + std::string(font) + " >> >>";
}

// The fixed part is 18 characters, such as "0000000015 00000 n", so a two-character end makes the
// 20-byte entry that classic tables use. The widths are minimums: an offset of more than ten
// digits makes the entry longer.
std::string ClassicEntry(long long offset, int gen, char type, std::string_view end) {
    char text[32];
    std::snprintf(text, sizeof text, "%010lld %05d %c", offset, gen, type);
    return text + std::string(end);
}

std::string EndLines(long long startxref) {
    return "startxref\n" + std::to_string(startxref) + "\n%%EOF\n";
}

PdfBuilder::PdfBuilder(std::string header) : out_(std::move(header)) {
    // Object 0 heads the free list. It is not put in changed_, so a later section does not list it
    // unless it is set again.
    entries_[0] = Entry{Type::Free, 0, 65535};
}

void PdfBuilder::Touch(int num) {
    // Negative numbers are refused because -1 marks queued bytes that belong to no object. Moving
    // next_ past num keeps Reserve from handing the same number out again.
    if (num < 0) throw std::invalid_argument("negative object number");
    next_ = std::max(next_, num + 1);
}

int PdfBuilder::Reserve() {
    // Nothing is queued, so the number can be referred to before its body exists. If it is never
    // set, the table shows it as free.
    return next_++;
}

int PdfBuilder::Add(std::string body) {
    int num = Reserve();
    Set(num, std::move(body));
    return num;
}

void PdfBuilder::Set(int num, std::string body, int gen) {
    SetRaw(num, std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n",
           gen);
}

void PdfBuilder::SetRaw(int num, std::string bytes, int gen) {
    Touch(num);
    // Without an entry of its own, the object gets the offset at which its bytes land in
    // WritePending. Queuing a number twice writes both bodies, and the later one wins in the
    // table.
    pending_.push_back(Pending{num, std::nullopt, gen, std::move(bytes)});
}

void PdfBuilder::AppendRaw(std::string bytes) {
    pending_.push_back(Pending{-1, std::nullopt, 0, std::move(bytes)});
}

void PdfBuilder::Free(int num, int gen, long long nextFree) {
    Touch(num);
    // No bytes are queued, so any earlier body of the object stays in the file while the table
    // calls it free.
    pending_.push_back(Pending{num, Entry{Type::Free, nextFree, gen}, gen, {}});
}

void PdfBuilder::SetCompressed(int num, int container, int index) {
    Touch(num);
    pending_.push_back(Pending{num, Entry{Type::Compressed, container, index}, 0, {}});
}

void PdfBuilder::SetOffset(int num, long long offset) {
    Touch(num);
    // Overrides are applied after the queue, so this offset wins whether it is set before or after
    // the object. It lasts for one build.
    offsetOverrides_[num] = offset;
}

std::string PdfBuilder::Stream(std::string_view dictEntries, std::string_view data,
                               const StreamOptions& options) {
    std::string bytes = options.flate ? Flate(data) : std::string(data);
    // The length is that of the bytes as written, after compression, unless the caller asks for a
    // different one.
    long long length = options.lengthOverride.value_or(static_cast<long long>(bytes.size()));
    std::string dict = "<<";
    if (!dictEntries.empty()) dict += " " + std::string(dictEntries);
    if (options.indirectLength) {
        // Add queues a separate object for the length at once, so making the dictionary text also
        // changes the builder, and the length object comes before the stream in the file.
        dict += " /Length " + Ref(Add(std::to_string(length)));
    } else {
        dict += " /Length " + std::to_string(length);
    }
    if (options.flate) dict += " /Filter /FlateDecode";
    dict += " >>";
    return dict + "\nstream" + options.eolAfterKeyword + bytes + options.eolBeforeEndstream +
           "endstream";
}

int PdfBuilder::AddStream(std::string_view dictEntries, std::string_view data, bool flate) {
    return AddStream(dictEntries, data, StreamOptions{.flate = flate});
}

int PdfBuilder::AddStream(std::string_view dictEntries, std::string_view data,
                          const StreamOptions& options) {
    int num = Reserve();
    SetStream(num, dictEntries, data, options);
    return num;
}

void PdfBuilder::SetStream(int num, std::string_view dictEntries, std::string_view data,
                           const StreamOptions& options) {
    // The number has to be claimed before Stream runs: an indirect length takes the next free
    // number there, which could otherwise be num itself.
    Touch(num);
    Set(num, Stream(dictEntries, data, options));
}

int PdfBuilder::AddObjectStream(const std::vector<std::pair<int, std::string>>& objects,
                                bool flate) {
    std::string header;
    std::string bodies;
    for (const auto& [num, body] : objects) {
        if (!header.empty()) header += ' ';
        // Each offset counts from the first body, so it is the size of the bodies before this one
        // is added. For object 7 with "<< >>" and then object 8, the header reads "7 0 8 6": five
        // characters and a line feed come before the second body.
        header += std::to_string(num) + " " + std::to_string(bodies.size());
        bodies += body + "\n";
    }
    // The line feed ends the last number and is counted in /First, which must be exactly where the
    // bodies begin. The header above becomes 8 bytes long.
    header += '\n';
    std::string dict = "/Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
                       std::to_string(header.size());
    int container = AddStream(dict, header + bodies, flate);
    for (size_t i = 0; i < objects.size(); ++i) {
        SetCompressed(objects[i].first, container, static_cast<int>(i));
    }
    return container;
}

PageTree PdfBuilder::AddPages(const std::vector<std::string>& contents, std::string_view resources,
                              std::string_view extraPageEntries) {
    PageTree tree;
    // All numbers are taken before any body is written, because the catalog, the tree and the
    // pages refer to each other and to later objects. For two pages starting at number n, the kids
    // are n+2 and n+3 and the contents n+4 and n+5.
    tree.catalog = Reserve();
    tree.pages = Reserve();
    for (size_t i = 0; i < contents.size(); ++i)
        tree.kids.push_back(Reserve());
    for (size_t i = 0; i < contents.size(); ++i)
        tree.contents.push_back(Reserve());

    Set(tree.catalog, "<< /Type /Catalog /Pages " + Ref(tree.pages) + " >>");
    std::string kids;
    for (int kid : tree.kids) {
        if (!kids.empty()) kids += ' ';
        kids += Ref(kid);
    }
    Set(tree.pages,
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
    for (size_t i = 0; i < contents.size(); ++i) {
        std::string page = "<< /Type /Page /Parent " + Ref(tree.pages);
        if (!resources.empty()) {
            page += " /Resources ";
            page += resources;
        }
        page += " /Contents " + Ref(tree.contents[i]);
        if (!extraPageEntries.empty()) {
            page += ' ';
            page += extraPageEntries;
        }
        Set(tree.kids[i], page + " >>");
    }
    for (size_t i = 0; i < contents.size(); ++i) {
        SetStream(tree.contents[i], "", contents[i]);
    }
    SetRoot(tree.catalog);
    return tree;
}

long long PdfBuilder::WritePending() {
    for (Pending& p : pending_) {
        if (p.num >= 0) {
            // The size of out_ is read before the bytes are appended, so it is the position of the
            // object's first byte. Free and compressed objects bring their own entry instead.
            entries_[p.num] =
                p.entry.value_or(Entry{Type::InFile, static_cast<long long>(out_.size()), p.gen});
            changed_.insert(p.num);
        }
        out_ += p.bytes;
    }
    pending_.clear();
    for (const auto& [num, offset] : offsetOverrides_) {
        // Only the type and the offset are replaced, so an object written in this build keeps its
        // generation.
        Entry& e = entries_[num];
        e.type = Type::InFile;
        e.field1 = offset;
        changed_.insert(num);
    }
    offsetOverrides_.clear();
    // This is also where the cross-reference section will start, so nothing may be appended
    // between this call and the section.
    return static_cast<long long>(out_.size());
}

int PdfBuilder::ComputeSize(std::optional<int> size) const {
    // A size given by the caller is used unchecked. Otherwise it is one more than the highest
    // number known, counting reserved numbers that never got a body.
    if (size) return *size;
    int highest = entries_.empty() ? 0 : entries_.rbegin()->first + 1;
    return std::max(next_, highest);
}

std::string PdfBuilder::TrailerEntries(const std::optional<std::string>& trailer,
                                       const std::string& extra) const {
    // A given trailer replaces the /Root entry altogether, so even an empty one leaves the file
    // without a root. The extra entries are appended in either case.
    std::string entries = trailer ? *trailer : root_ > 0 ? "/Root " + Ref(root_) : "";
    if (!extra.empty()) entries += (entries.empty() ? "" : " ") + extra;
    return entries;
}

std::optional<long long> PdfBuilder::PrevValue(std::optional<long long> prev, bool chain) const {
    // An explicit value wins even when chaining is off. Chaining alone adds nothing to the first
    // section, which has no predecessor.
    if (prev) return prev;
    if (chain && sections_ > 0) return lastXRef_;
    return std::nullopt;
}

PdfBuilder::Entry PdfBuilder::Current(int num) const {
    auto it = entries_.find(num);
    return it == entries_.end() ? Entry{Type::Free, 0, 0} : it->second;
}

void PdfBuilder::Finish(long long xrefOffset, bool writeEnd) {
    if (writeEnd) out_ += EndLines(xrefOffset);
    // The section counts as finished even without its end lines, so the next build still links to
    // it.
    lastXRef_ = xrefOffset;
    changed_.clear();
    ++sections_;
}

std::string PdfBuilder::BuildClassic(const ClassicOptions& options) {
    long long xrefOffset = WritePending();
    int size = ComputeSize(options.size);

    std::vector<std::pair<int, int>> subsections = options.subsections;
    if (subsections.empty()) {
        if (sections_ == 0) {
            // The first table covers every number from 0 and ignores options.size, so a false
            // /Size does not change the rows written.
            subsections.emplace_back(0, ComputeSize(std::nullopt));
        } else if (!changed_.empty()) {
            int first = *changed_.begin();
            // One range spans the lowest to the highest changed number. If 4 and 7 changed, it is
            // "4 4", and the rows for 5 and 6 repeat what is currently known of them.
            subsections.emplace_back(first, *changed_.rbegin() - first + 1);
        } else {
            subsections.emplace_back(0, 0);
        }
    }

    out_ += "xref\n";
    for (const auto& [first, count] : subsections) {
        out_ += std::to_string(first) + " " + std::to_string(count) + "\n";
        for (int num = first; num < first + count; ++num) {
            Entry e = Current(num);
            // Only an object compressed since the last section is an error. An older one that
            // merely falls inside the range is handled below.
            if (e.type == Type::Compressed && changed_.count(num)) {
                throw std::logic_error("a classic table cannot describe a compressed object");
            }
            switch (e.type) {
                case Type::InFile:
                    out_ += ClassicEntry(e.field1, e.field2, 'n', options.entryEnd);
                    break;
                case Type::Free:
                    out_ += ClassicEntry(e.field1, e.field2, 'f', options.entryEnd);
                    break;
                case Type::Compressed:
                    // Offset 0 leaves the entry to the older section that described it.
                    out_ += ClassicEntry(0, 0, 'f', options.entryEnd);
                    break;
            }
        }
    }

    std::string trailer = "<< /Size " + std::to_string(size);
    if (auto prev = PrevValue(options.prev, options.chain)) {
        trailer += " /Prev " + std::to_string(*prev);
    }
    std::string entries = TrailerEntries(options.trailer, options.extraTrailer);
    if (!entries.empty()) trailer += " " + entries;
    out_ += "trailer\n" + trailer + " >>\n";

    Finish(xrefOffset, options.writeEnd);
    return out_;
}

namespace {

// Writes the value with its high byte first: 0x1234 in width 3 gives 00 12 34. A narrow width
// keeps the low bytes only, so 300 in width 1 becomes 44, and width 0 writes nothing. Bytes past
// the eighth are set to zero because shifting a 64-bit value that far is undefined.
void AppendField(std::string& out, long long value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out += static_cast<char>(i >= 8 ? 0 : (value >> (8 * i)) & 0xFF);
    }
}

std::string JoinInts(const std::vector<int>& values) {
    std::string text;
    for (int v : values) {
        if (!text.empty()) text += ' ';
        text += std::to_string(v);
    }
    return "[" + text + "]";
}

}  // namespace

std::string PdfBuilder::BuildXRefStream(const XRefStreamOptions& options) {
    int self = options.objectNumber > 0 ? options.objectNumber : Reserve();
    Touch(self);
    long long xrefOffset = WritePending();
    // The stream lists itself, so its entry has to exist before the rows are made. Its offset is
    // known already, since the object is appended right at xrefOffset.
    entries_[self] = Entry{Type::InFile, xrefOffset, 0};
    changed_.insert(self);
    int size = ComputeSize(std::nullopt);

    // The (first, count) ranges whose entries the stream holds; no Index means 0 to Size - 1.
    std::vector<int> index;
    bool writeIndex = true;
    if (options.index) {
        index = *options.index;
    } else if (sections_ == 0) {
        index = {0, size};
        writeIndex = false;
    } else {
        for (int num : changed_) {
            // Numbers arrive in ascending order, so a number that continues the last range only
            // raises its count: 3, 4 and 7 become [3 2 7 1].
            if (!index.empty() && index[index.size() - 2] + index.back() == num) {
                ++index.back();
            } else {
                index.push_back(num);
                index.push_back(1);
            }
        }
    }

    // A missing or negative width counts as 0 for the rows, while /W still prints the list as it
    // was given.
    auto width = [&](size_t k) { return k < options.w.size() ? std::max(options.w[k], 0) : 0; };
    std::string data;
    // The ranges are read in pairs, so an odd last number in a caller's index yields no rows but
    // is still printed in /Index.
    for (size_t i = 0; i + 1 < index.size(); i += 2) {
        for (int num = index[i]; num < index[i] + index[i + 1]; ++num) {
            Entry e = Current(num);
            AppendField(data, static_cast<int>(e.type), width(0));
            AppendField(data, e.field1, width(1));
            AppendField(data, e.field2, width(2));
        }
    }

    std::string dict = options.type.empty() ? "" : "/Type " + options.type + " ";
    // A size or width text from the caller changes only the dictionary. The rows still follow
    // options.w and the index, so the two can be made to disagree.
    dict += "/Size " + std::to_string(options.size.value_or(size)) + " /W " +
            (options.wText.empty() ? JoinInts(options.w) : options.wText);
    if (writeIndex) dict += " /Index " + JoinInts(index);
    if (auto prev = PrevValue(options.prev, options.chain)) {
        dict += " /Prev " + std::to_string(*prev);
    }
    std::string entries = TrailerEntries(options.trailer, options.extraTrailer);
    if (!entries.empty()) dict += " " + entries;

    out_ += std::to_string(self) + " 0 obj\n" +
            Stream(dict, data, StreamOptions{.flate = options.flate}) + "\nendobj\n";

    Finish(xrefOffset, options.writeEnd);
    return out_;
}

long long PdfBuilder::Offset(int num) const {
    auto it = entries_.find(num);
    // An object that is still queued has no offset until a build, so this answers -1 for it, as
    // for free, compressed and unknown numbers. After an override it returns the overriding
    // offset.
    return it != entries_.end() && it->second.type == Type::InFile ? it->second.field1 : -1;
}

std::string OnePage(std::string_view content, std::string_view resources,
                    std::string_view extraPageEntries) {
    return MultiPage({std::string(content)}, resources, extraPageEntries);
}

std::string MultiPage(const std::vector<std::string>& contents, std::string_view resources,
                      std::string_view extraPageEntries) {
    PdfBuilder builder;
    builder.AddPages(contents, resources, extraPageEntries);
    return builder.BuildClassic();
}

}  // namespace vellumine::test

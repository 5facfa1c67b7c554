// Builds small PDF files for the driver's tests: objects are numbered from 1 in the order
// they are added, and the cross-reference table is computed from where each one lands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vellumine::test {

inline std::vector<uint8_t> AsBytes(const std::string& s) {
    return {s.begin(), s.end()};
}

class CPdfFixture {
  public:
    static std::string Ref(int num) { return std::to_string(num) + " 0 R"; }

    // Adds an object with this body; returns its number.
    int Add(std::string body) {
        m_bodies.push_back(std::move(body));
        return static_cast<int>(m_bodies.size());
    }
    // Adds a stream object holding these bytes, without a filter.
    int AddStream(const std::string& data) {
        return Add("<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                   "\nendstream");
    }
    // Adds Helvetica as a simple font.
    int AddFont() { return Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"); }
    // Adds a page with font F1 whose Contents entry has this value.
    int AddPage(int font, const std::string& contents) {
        return Add("<< /Type /Page /Resources << /Font << /F1 " + Ref(font) + " >> >> /Contents " +
                   contents + " >>");
    }
    // Adds the page tree node over these pages and the catalog; returns the catalog.
    int AddCatalog(const std::vector<int>& pages) {
        std::string kids;
        for (int page : pages)
            kids += Ref(page) + " ";
        int node = Add("<< /Type /Pages /Kids [ " + kids + "] /Count " +
                       std::to_string(pages.size()) + " >>");
        return Add("<< /Type /Catalog /Pages " + Ref(node) + " >>");
    }

    // The file: header, objects, one classic cross-reference section, trailer.
    std::string Build(int root) const {
        std::string file = "%PDF-1.4\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < m_bodies.size(); ++i) {
            offsets.push_back(file.size());
            file += std::to_string(i + 1) + " 0 obj\n" + m_bodies[i] + "\nendobj\n";
        }
        size_t xref = file.size();
        file += "xref\n0 " + std::to_string(m_bodies.size() + 1) + "\n";
        file += "0000000000 65535 f\r\n";  // every entry is exactly 20 bytes
        for (size_t offset : offsets) {
            char entry[32];
            std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offset);
            file += entry;
        }
        file += "trailer\n<< /Size " + std::to_string(m_bodies.size() + 1) + " /Root " + Ref(root) +
                " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return file;
    }

    // A document with one page per content stream, each drawn with the font F1.
    static std::string Document(const std::vector<std::string>& contents) {
        CPdfFixture pdf;
        int font = pdf.AddFont();
        std::vector<int> pages;
        for (const std::string& content : contents)
            pages.push_back(pdf.AddPage(font, Ref(pdf.AddStream(content))));
        return pdf.Build(pdf.AddCatalog(pages));
    }

  private:
    std::vector<std::string> m_bodies;
};

}  // namespace vellumine::test

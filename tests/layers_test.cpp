// The source folders are layers that depend one way: each includes headers of its own folder
// and of the folders below it, never of one above. The document owns the content interpreter,
// which knows the document only as a resolver, so the order is platform, pdf, fonts, content,
// document, driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kLayers = {"platform", "pdf",      "fonts",
                                          "content",  "document", "driver"};

int LayerOf(const std::string& folder) {
    const auto it = std::find(kLayers.begin(), kLayers.end(), folder);
    return it == kLayers.end() ? -1 : static_cast<int>(it - kLayers.begin());
}

TEST(Layers, NoFolderIncludesAHeaderOfAFolderAboveIt) {
    namespace fs = std::filesystem;
    const fs::path src = fs::path(VELLUMINE_SOURCE_DIR) / "src";
    const std::regex include(R"re(^\s*#\s*include\s*"([a-z_]+)/[^"]+")re");
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), src);
        if (relative.begin() == relative.end() || std::next(relative.begin()) == relative.end())
            continue;  // main.cpp and program_limits.h sit above every layer
        const std::string folder = relative.begin()->string();
        const int layer = LayerOf(folder);
        ASSERT_GE(layer, 0) << "a folder that is no layer: " << folder;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const int used = LayerOf(m[1]);
            EXPECT_GE(used, 0) << relative << ":" << number << " includes " << m[1];
            EXPECT_LE(used, layer) << relative << ":" << number << " includes a header of " << m[1]
                                   << ", a layer above " << folder;
        }
    }
    // The scan read the tree it was meant to.
    EXPECT_GT(files, 40u);
}

// <windows.h> defines macros with the names of records and constants of the drawing surface
// (LOGFONT, TRANSPARENT, LOGPIXELSX ...), so it is included only by the Windows files of the
// platform layer (platform/*_windows.cpp), and those include no header of the program but the
// platform's own, the surface's excepted, and the limits. The Linux build compiles none of them, so
// this is the check that sees such a mistake there.
TEST(Layers, WindowsHeaderStaysInTheWindowsFilesOfThePlatform) {
    namespace fs = std::filesystem;
    const fs::path src = fs::path(VELLUMINE_SOURCE_DIR) / "src";
    const std::regex windowsHeader(R"re(^\s*#\s*include\s*<windows\.h>)re", std::regex::icase);
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    const std::regex windowsFile(R"re(^platform/[a-z_]+_windows\.cpp$)re");
    size_t including = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = fs::relative(entry.path(), src).generic_string();
        std::ifstream in(entry.path());
        std::vector<std::string> headers;
        bool windows = false;
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_search(line, windowsHeader)) windows = true;
            if (std::regex_search(line, m, include)) headers.push_back(m[1]);
        }
        if (!windows) continue;
        ++including;
        EXPECT_TRUE(std::regex_match(relative, windowsFile)) << relative << " includes <windows.h>";
        for (const std::string& header : headers) {
            EXPECT_TRUE((header.starts_with("platform/") && header != "platform/surface.h") ||
                        header == "program_limits.h")
                << relative << " includes <windows.h> and " << header;
        }
    }
    // The Windows files are there to be checked.
    EXPECT_GE(including, 3u);
}

}  // namespace

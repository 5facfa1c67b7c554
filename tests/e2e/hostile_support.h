// What the tests of hostile input share: time limits that hold in every build.
//
// The limits are there to catch work that grows faster than the input: a walk repeated for
// every page, a search started over at every byte, a table as large as a number in the file
// says. At the sizes the tests use, such work takes many times longer than a plain pass over
// input of that size, in an optimised build as in a debugging build with the sanitizers. So a
// limit is a multiple of a baseline: the time this build takes, in this process, for a plain
// document of a known size (the fastest of a few runs, so that a busy moment does not make the
// limits loose).
#pragma once

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "document/document.h"
#include "driver/driver.h"
#include "e2e/run_tool.h"
#include "platform/output.h"
#include "support/pdf_builder.h"

namespace vellumine::test {

// Wall-clock seconds since start.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The shortest time f takes in `runs` runs.
template <class F>
double FastestOf(int runs, F&& f) {
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const double seconds = SecondsSince(start);
        if (i == 0 || seconds < best) best = seconds;
    }
    return best;
}

// The plain document of the baselines: one page of `lines` lines of text in Helvetica, each
// its own text object placed with Td.
inline std::string BaselineDocument(int lines) {
    std::string content;
    for (int i = 0; i < lines; ++i)
        content += "BT /F1 12 Tf 72 " + std::to_string(i % 700) + " Td (a line of text) Tj ET\n";
    return OnePage(content, FontResources());
}

// The baseline of work done in this process: seconds to open and extract a document of 20,000
// lines (half a megabyte of content), measured at the first call.
inline double InProcessBaseline() {
    static const double seconds = [] {
        const std::string pdf = BaselineDocument(20000);
        return FastestOf(3, [&] {
            CPDFDoc doc;
            CMemoryOutput out;
            doc.OpenFromMemory(pdf);
            ExtractText(doc, out);
        });
    }();
    return seconds;
}

// The baseline of the built program: seconds it takes, started as the tests start it, for a
// document of 200,000 lines (five megabytes of content), measured at the first call.
inline double ProgramBaseline() {
    static const double seconds = [] {
        const std::string path =
            ::testing::TempDir() + "vellumine-baseline-" + std::to_string(::getpid()) + ".pdf";
        std::ofstream(path, std::ios::binary) << BaselineDocument(200000);
        const double fastest = FastestOf(3, [&] {
            const ToolRun run = RunTool(path);
            EXPECT_EQ(run.exitCode, 0) << "the baseline document failed: " << run.err;
        });
        ::unlink(path.c_str());
        return fastest;
    }();
    return seconds;
}

}  // namespace vellumine::test

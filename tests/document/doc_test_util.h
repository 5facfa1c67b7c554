// Helpers shared by the document tests: opening a file image and running the page loop, with
// how the call ended as one string (support/outcome.h) so that tables of cases can compare it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/document.h"
#include "driver/driver.h"
#include "platform/output.h"
#include "support/outcome.h"

namespace vellumine::test {

inline std::string Open(CPDFDoc& doc, std::string_view pdf) {
    return Outcome([&] { doc.OpenFromMemory(pdf); });
}

inline std::string OpenOutcome(std::string_view pdf) {
    CPDFDoc doc;
    return Open(doc, pdf);
}

// Opens the file and runs the page loop; the outcome of both, and the text written.
inline std::string ExtractOutcome(std::string_view pdf, std::string* text = nullptr) {
    CPDFDoc doc;
    CMemoryOutput out;
    std::string outcome = Outcome([&] {
        doc.OpenFromMemory(pdf);
        ExtractText(doc, out);
    });
    if (text) *text = out.m_data;
    return outcome;
}

// ExtractOutcome, with the reason of a failure of the program's own (OutcomeAndReason).
inline std::string ExtractReasoned(std::string_view pdf, std::string* text = nullptr) {
    CPDFDoc doc;
    CMemoryOutput out;
    const std::string outcome = OutcomeAndReason([&] {
        doc.OpenFromMemory(pdf);
        ExtractText(doc, out);
    });
    if (text) *text = out.m_data;
    return outcome;
}

// The text of every page; a failure to open or extract fails the test.
inline std::string ExtractAll(std::string_view pdf) {
    std::string text;
    EXPECT_EQ(ExtractOutcome(pdf, &text), "ok");
    return text;
}

// The bytes of object num (a string, name or keyword) as the document loads it, "(null)" when
// the parser produced nothing, or the outcome of the failure.
inline std::string ObjectText(CPDFDoc& doc, int num, int gen = 0) {
    std::string text;
    const std::string outcome = Outcome([&] {
        CPDFObject* obj = doc.GetIndirectObject(num, gen);
        text = obj ? obj->GetText() : "(null)";
    });
    return outcome == "ok" ? text : outcome;
}

// ObjectText, with the reason of a failure of the program's own (OutcomeAndReason).
inline std::string ObjectTextReasoned(CPDFDoc& doc, int num, int gen = 0) {
    std::string text;
    const std::string outcome = OutcomeAndReason([&] {
        CPDFObject* obj = doc.GetIndirectObject(num, gen);
        text = obj ? obj->GetText() : "(null)";
    });
    return outcome == kOk ? text : outcome;
}

// The reason loading object num fails with, or "ok".
inline std::string ObjectReason(CPDFDoc& doc, int num, int gen = 0) {
    return ReasonOf([&] { doc.GetIndirectObject(num, gen); });
}

template <class F>
double SecondsTaken(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace vellumine::test

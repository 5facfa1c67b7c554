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
#include "platform/exceptions.h"
#include "platform/output.h"
#include "platform/text.h"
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

// A failure and the reason the program gave for it, which names the check that refused the
// input: "PDF 1: xref: offset".
inline std::string Refused(const std::string& failure, std::string_view reason) {
    return failure + ": " + std::string(reason);
}

// ExtractOutcome, with the reason of a failure of the program's own (Refused).
inline std::string ExtractReasoned(std::string_view pdf, std::string* text = nullptr) {
    CPDFDoc doc;
    CMemoryOutput out;
    std::string reason;
    const std::string outcome = Outcome([&] {
        try {
            doc.OpenFromMemory(pdf);
            ExtractText(doc, out);
        } catch (const CException& e) {
            reason = e.Reason();
            throw;
        }
    });
    if (text) *text = out.m_data;
    return reason.empty() ? outcome : Refused(outcome, reason);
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

// The reason of the program's exception that f ends in, which names the check that refused
// the input, or "ok" when f returns. Any other exception passes through and fails the test.
template <class F>
std::string ReasonOf(F&& f) {
    try {
        f();
        return kOk;
    } catch (const CException& e) {
        return e.Reason();
    }
}

// ObjectText, with the reason of a failure of the program's own (Refused).
inline std::string ObjectTextReasoned(CPDFDoc& doc, int num, int gen = 0) {
    std::string text, reason;
    const std::string outcome = Outcome([&] {
        try {
            CPDFObject* obj = doc.GetIndirectObject(num, gen);
            text = obj ? obj->GetText() : "(null)";
        } catch (const CException& e) {
            reason = e.Reason();
            throw;
        }
    });
    if (outcome != kOk) return reason.empty() ? outcome : Refused(outcome, reason);
    return text;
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

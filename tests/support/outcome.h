// How a call ended, as one string, so that a table of cases can state the failure it expects:
// "ok" when the call returned, "PDF <code>" for a CPDFException, "PS <code>" for a
// CPSException and "exception: <message>" for another of the program's exceptions. With the
// reason (ProgramOutcomeAndReason, OutcomeAndReason), the check that refused the input follows
// in parentheses: "PDF 1 (string: unterminated)".
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "platform/exceptions.h"
#include "platform/text.h"

namespace vellumine::test {

inline const std::string kOk = "ok";

inline std::string PdfFailure(int code) {
    return "PDF " + std::to_string(code);
}
inline std::string PsFailure(int code) {
    return "PS " + std::to_string(code);
}

// The failures the tables name most often.
inline const std::string kParse = PdfFailure(PDF_PARSE);              // "Unable to parse document"
inline const std::string kUnsupported = PdfFailure(PDF_UNSUPPORTED);  // an unsupported feature
inline const std::string kBadFont = PdfFailure(PDF_FONT);             // "Unable to parse font"
inline const std::string kRangecheck = PsFailure(PS_RANGECHECK);
inline const std::string kUndefined = PsFailure(PS_UNDEFINED);
inline const std::string kMemory = "exception: " + Utf16ToUtf8(CMemoryException().MessageText());

// The outcome of f when it returns or throws one of the program's exceptions; any other
// exception passes through, so that the test fails on it whatever it compares the outcome with.
template <class F>
std::string ProgramOutcome(F&& f) {
    try {
        f();
        return kOk;
    } catch (const CPDFException& e) {
        return PdfFailure(e.m_nCode);
    } catch (const CPSException& e) {
        return PsFailure(e.m_nCode);
    } catch (const CException& e) {
        return "exception: " + Utf16ToUtf8(e.MessageText());
    }
}

// An outcome followed by the reason of the check that failed: "PDF 1 (lookup: missing entry)".
inline std::string Because(const std::string& outcome, std::string_view reason) {
    return outcome + " (" + std::string(reason) + ")";
}

// As ProgramOutcome, with the reason the exception carries: a table can then tell apart the
// many checks that end with the same message.
template <class F>
std::string ProgramOutcomeAndReason(F&& f) {
    const char* reason = nullptr;
    const std::string outcome = ProgramOutcome([&] {
        try {
            f();
        } catch (const CException& e) {
            reason = e.Reason();
            throw;
        }
    });
    return reason ? Because(outcome, reason) : outcome;
}

// The outcome of f, with any other exception named too ("foreign: <what>"), so that a loop
// over hostile inputs can check every case and say which one went wrong.
template <class F>
std::string Outcome(F&& f) {
    try {
        return ProgramOutcome(f);
    } catch (const std::exception& e) {
        return std::string("foreign: ") + e.what();
    } catch (...) {
        return "foreign: unknown";
    }
}

// As ProgramOutcomeAndReason, with any other exception named as Outcome names it.
template <class F>
std::string OutcomeAndReason(F&& f) {
    std::string outcome;
    const std::string foreign = Outcome([&] { outcome = ProgramOutcomeAndReason(f); });
    return foreign == kOk ? outcome : foreign;
}

// The reason of the program's exception that f ends in, which names the check that refused
// the input where several checks fail with one message, or "ok" when f returns. Any other
// exception passes through and fails the test.
template <class F>
std::string ReasonOf(F&& f) {
    try {
        f();
        return kOk;
    } catch (const CException& e) {
        return e.Reason();
    }
}

}  // namespace vellumine::test

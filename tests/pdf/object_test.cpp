/*
 * Exercises the PDF object model: typed values and their accessors, comparison, cloning, the
 * records that containers share, and lookups that follow references. Integers that log their own
 * destruction show when a shared record really dies and in what order its elements go. Reference
 * tests run against a fake resolver that holds numbered objects and counts the calls made to it,
 * so they check the length of a walk as well as its result. Refusals are told apart by exception:
 * accessors, comparisons and array access raise PS errors, dictionary lookups and endless
 * reference chains raise PDF_PARSE.
 */
#include "pdf/object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "pdf/pdf_test_support.h"
#include "pdf/stream.h"

namespace vellumine {
namespace {

using testing::FakeResolver;
using testing::ThrowsPDF;
using testing::ThrowsPS;

// An integer that records its destruction, to watch who destroys shared elements and when.
class Tracked : public CPDFObject {
  public:
    // The log is kept by reference, so it has to outlive every object that writes to it; the tests
    // declare it before the containers. To the code under test the object is a plain integer, and
    // GetInt gives the id back.
    Tracked(std::vector<int>& log, int id) : m_log(log), m_id(id) { SetInteger(id); }
    // Containers delete elements through a CPDFObject pointer, so this runs only because the base
    // destructor is virtual; override makes the compiler insist on that.
    ~Tracked() override { m_log.push_back(m_id); }

  private:
    std::vector<int>& m_log;
    int m_id;
};

std::unique_ptr<CPDFObject> Text(std::string_view bytes, uint32_t kind) {
    return CPDFObject::MakeText(bytes, kind);
}

TEST(Object, TextKeepsEveryByteIncludingZeros) {
    // The explicit length is needed: built from the bare literal, the string would stop at the
    // zero and hold only "A".
    const std::string bytes("A\0B", 3);
    auto s = Text(bytes, OBJ_STRING);
    EXPECT_EQ(s->GetText().size(), 3u);
    EXPECT_EQ(s->GetText(), bytes);

    // A zero is appended like any other byte and counts in the size, so three bytes become five
    // after the two calls.
    s->AppendByte(0);
    s->AppendByte('C');
    EXPECT_EQ(s->GetText(), std::string("A\0B\0C", 5));

    // Setting another value drops the old bytes.
    s->SetInteger(4);
    EXPECT_EQ(s->GetInt(), 4);
    // One object goes from string to integer to name. GetName would see leftovers of the earlier
    // five bytes if SetText appended instead of starting afresh.
    s->SetText("xy", OBJ_NAME);
    EXPECT_EQ(s->GetName(), "xy");
}

TEST(Object, AccessorsRefuseOtherKinds) {
    std::vector<int> unused;
    struct Row {
        const char* what;
        std::function<std::unique_ptr<CPDFObject>()> make;
        // Each flag says whether the accessor of that name must succeed; a false one must end in
        // PS_UNDEFINED.
        bool text, integer, number, name, append;
    };
    // An integer also serves as a number, but a real is refused by GetInt rather than truncated.
    // Strings, names and keywords all give their text, yet GetName takes names alone and only a
    // string can grow by AppendByte.
    const Row rows[] = {
        {"boolean", [] { return CPDFObject::MakeBoolean(true); }, false, false, false, false,
         false},
        {"integer", [] { return CPDFObject::MakeInteger(3); }, false, true, true, false, false},
        {"real", [] { return CPDFObject::MakeReal(3.0f); }, false, false, true, false, false},
        {"string", [] { return Text("s", OBJ_STRING); }, true, false, false, false, true},
        {"name", [] { return Text("n", OBJ_NAME); }, true, false, false, true, false},
        {"keyword", [] { return Text("k", OBJ_KEYWORD); }, true, false, false, false, false},
        {"array", [] { return std::make_unique<CPDFArray>(); }, false, false, false, false, false},
        {"dict", [] { return std::make_unique<CPDFDict>(); }, false, false, false, false, false},
        {"ref", [] { return std::make_unique<CPDFRef>(3, 0); }, false, false, false, false, false},
        {"stream", [] { return std::make_unique<CPDFStream>(); }, false, false, false, false,
         false},
    };
    auto check = [](bool ok, const std::function<void()>& f) {
        if (ok) {
            EXPECT_NO_THROW(f());
        } else {
            EXPECT_TRUE(ThrowsPS(PS_UNDEFINED, f));
        }
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // One object serves all five calls of its row. AppendByte comes last because it is the
        // call that changes the value.
        auto o = r.make();
        check(r.text, [&] { o->GetText(); });
        check(r.integer, [&] { o->GetInt(); });
        check(r.number, [&] { o->GetNumber(); });
        check(r.name, [&] { o->GetName(); });
        check(r.append, [&] { o->AppendByte('x'); });
    }
}

TEST(Object, GetNumberRoundsLargeIntegersToFloat) {
    // 2^24 + 1 has no float of its own; the nearest is 2^24.
    EXPECT_EQ(CPDFObject::MakeInteger(16777217)->GetNumber(), 16777216.0f);
    // INT32_MAX is 2^31 - 1 and needs 31 bits, while a float keeps 24, so it rounds up to 2^31.
    EXPECT_EQ(CPDFObject::MakeInteger(INT32_MAX)->GetNumber(), 2147483648.0f);
    EXPECT_EQ(CPDFObject::MakeInteger(-7)->GetNumber(), -7.0f);
    EXPECT_EQ(CPDFObject::MakeReal(0.25f)->GetNumber(), 0.25f);
}

TEST(Object, IsEqual) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<CPDFObject>()> a, b;
        bool equal;
    };
    // These helpers return a maker that captures its value by copy. That matters for text: the
    // std::string argument is gone once the row is built, so the maker must own the bytes that it
    // later passes as a view.
    auto integer = [](int32_t v) { return [v] { return CPDFObject::MakeInteger(v); }; };
    auto real = [](float v) { return [v] { return CPDFObject::MakeReal(v); }; };
    auto text = [](std::string s, uint32_t kind) { return [s, kind] { return Text(s, kind); }; };
    auto boolean = [](bool v) { return [v] { return CPDFObject::MakeBoolean(v); }; };
    // Numbers are compared after conversion to float, so 16777217 equals 16777216. Text is
    // compared by length and bytes whatever its kind, zeros included. A number against text, or
    // either against a boolean on the right, is simply unequal and does not throw.
    const Case cases[] = {
        {"2 and 2.0", integer(2), real(2.0f), true},
        {"2.0 and 2", real(2.0f), integer(2), true},
        {"2 and 3", integer(2), integer(3), false},
        {"compared as floats", integer(16777217), integer(16777216), true},
        {"string and name", text("abc", OBJ_STRING), text("abc", OBJ_NAME), true},
        {"keyword and string", text("abc", OBJ_KEYWORD), text("abc", OBJ_STRING), true},
        {"different lengths", text("ab", OBJ_STRING), text("abc", OBJ_STRING), false},
        {"bytes after a zero", text(std::string("a\0b", 3), OBJ_STRING),
         text(std::string("a\0c", 3), OBJ_STRING), false},
        {"2 and (2)", integer(2), text("2", OBJ_STRING), false},
        {"(2) and 2", text("2", OBJ_STRING), integer(2), false},
        {"2 and true", integer(1), boolean(true), false},
        {"name and true", text("true", OBJ_NAME), boolean(true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a()->IsEqual(*c.b()), c.equal);
    }

    // Kinds without a value comparison refuse it, whatever they are compared with.
    const auto other = CPDFObject::MakeInteger(1);
    // The left operand decides the refusal: a boolean on the right gave false in the table above,
    // but here, on the left, it throws PS_NOTIMPL.
    std::unique_ptr<CPDFObject> refused[] = {
        CPDFObject::MakeBoolean(true), std::make_unique<CPDFArray>(), std::make_unique<CPDFDict>(),
        std::make_unique<CPDFRef>(1, 0), std::make_unique<CPDFStream>()};
    for (const auto& o : refused) {
        EXPECT_TRUE(ThrowsPS(PS_NOTIMPL, [&] { o->IsEqual(*other); })) << o->m_nKind;
    }
}

TEST(Object, CloneOfScalarIsDeep) {
    auto s = Text("abc", OBJ_STRING);
    auto c = s->Clone();
    // Text bytes belong to each copy, so a change to the clone must not show in the original.
    // Containers behave differently: their clones share one record.
    c->AppendByte('d');
    EXPECT_EQ(s->GetText(), "abc");
    EXPECT_EQ(c->GetText(), "abcd");
    EXPECT_EQ(c->m_nKind, OBJ_STRING);

    auto r = CPDFObject::MakeReal(1.5f);
    EXPECT_EQ(r->Clone()->GetNumber(), 1.5f);
    EXPECT_EQ(r->Clone()->m_nKind, OBJ_REAL);
}

TEST(Object, DictCloneSharesEntriesUntilTheLastHolderGoes) {
    std::vector<int> destroyed;
    FakeResolver doc;
    // The document is passed so that the clone can be checked for it; a clone without it would no
    // longer resolve its references.
    auto dict = std::make_unique<CPDFDict>(&doc);
    dict->SetAt("A", std::make_unique<Tracked>(destroyed, 1));
    dict->SetAt("B", std::make_unique<Tracked>(destroyed, 2));

    auto clone = dict->Clone();
    auto* cloneDict = dynamic_cast<CPDFDict*>(clone.get());
    ASSERT_NE(cloneDict, nullptr);
    EXPECT_EQ(cloneDict->m_pDoc, &doc);
    // Equal pointers mean one shared record, not two with the same content, and the use count of 2
    // shows that the original and the clone are its only holders.
    EXPECT_EQ(cloneDict->m_pEntries, dict->m_pEntries);
    EXPECT_EQ(dict->m_pEntries.use_count(), 2);

    // The original dies while the clone still holds the record, so the log has to stay empty and
    // both values stay readable.
    dict.reset();
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(cloneDict->Lookup("A", OBJ_INTEGER, true)->GetInt(), 1);
    EXPECT_EQ(cloneDict->Lookup("B", OBJ_INTEGER, true)->GetInt(), 2);

    clone.reset();
    // Only the number of destroyed values is checked here; the order is left open for
    // dictionaries.
    EXPECT_EQ(destroyed.size(), 2u);
}

TEST(Object, ArrayCloneSharesElementsAndLastHolderDestroysFromTheEnd) {
    std::vector<int> destroyed;
    auto array = std::make_unique<CPDFArray>();
    for (int id = 1; id <= 3; ++id)
        array->Add(std::make_unique<Tracked>(destroyed, id));
    array->Add(nullptr);  // an element the parser could not make

    auto clone = array->Clone();
    auto* cloneArray = dynamic_cast<CPDFArray*>(clone.get());
    ASSERT_NE(cloneArray, nullptr);
    ASSERT_EQ(cloneArray->GetSize(), 4);

    // Dropping the first holder must destroy nothing. The null element keeps its slot, which is
    // why the size was 4 and GetAt(3) gives null instead of a range error.
    array.reset();
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(cloneArray->GetAt(2)->GetInt(), 3);
    EXPECT_EQ(cloneArray->GetAt(3), nullptr);

    clone.reset();
    // Elements go from the last to the first. The null slot leaves no trace in the log, so four
    // elements give three ids.
    EXPECT_EQ(destroyed, (std::vector<int>{3, 2, 1}));
}

TEST(Object, CopyReleasesTheOldRecord) {
    std::vector<int> destroyed;
    CPDFDict a, b;
    a.SetAt("X", std::make_unique<Tracked>(destroyed, 1));
    b.SetAt("Y", std::make_unique<Tracked>(destroyed, 2));
    // The first dictionary is the only holder of its record, so taking over the other one destroys
    // value 1 at once. Value 2 survives and now has two holders.
    a.Copy(b);
    EXPECT_EQ(destroyed, std::vector<int>{1});
    EXPECT_EQ(a.Lookup("X", OBJ_INTEGER, false), nullptr);
    EXPECT_EQ(a.Lookup("Y", OBJ_INTEGER, true)->GetInt(), 2);
    EXPECT_EQ(b.m_pEntries.use_count(), 2);

    destroyed.clear();
    CPDFArray x, y;
    x.Add(std::make_unique<Tracked>(destroyed, 1));
    x.Add(std::make_unique<Tracked>(destroyed, 2));
    y.Add(std::make_unique<Tracked>(destroyed, 3));
    // Copying an array onto itself must not release the record before taking it again: with a
    // single holder, that would destroy both elements.
    x.Copy(x);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(x.GetSize(), 2);
    x.Copy(y);
    // The released record had elements 1 and 2, and it too is torn down from the end.
    EXPECT_EQ(destroyed, (std::vector<int>{2, 1}));
    EXPECT_EQ(x.GetAt(0)->GetInt(), 3);
}

TEST(Object, DictKeepsTheLaterOfTwoValuesForAKey) {
    CPDFDict d;
    d.SetAt("K", CPDFObject::MakeInteger(1));
    d.SetAt("K", CPDFObject::MakeInteger(2));
    EXPECT_EQ(d.Lookup("K", OBJ_INTEGER, true)->GetInt(), 2);
    // Keys are exact bytes.
    EXPECT_EQ(d.Lookup("k", OBJ_INTEGER, false), nullptr);
}

// Past CPDFDictEntries::kIndexedSize keys an index finds them. Every key must find its own
// value on both sides of that bound, in the order the keys first appeared, with a replaced
// value destroyed at once and the rest at the end.
TEST(Object, DictEntriesSurviveGrowingAndIndexing) {
    struct Case {
        int count;
        size_t keyLength;  // keys are "k<i>" padded with x to at least this length
    };
    // The bound is taken from the class, so the cases below stay on both sides of it if it
    // changes. The cast lets it mix with the int counts.
    constexpr int kBound = static_cast<int>(CPDFDictEntries::kIndexedSize);
    // The first row is a single empty key. The rows at the bound and one above it cover the last
    // size without an index and the first with one.
    const Case cases[] = {{1, 0},          {5, 4},    {8, 12}, {kBound, 20},
                          {kBound + 1, 3}, {40, 100}, {300, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " keys of " << c.keyLength);
        std::vector<std::string> keys;
        for (int i = 0; i < c.count; ++i) {
            std::string key = c.count == 1 && c.keyLength == 0 ? "" : "k" + std::to_string(i);
            // Keys are padded, never cut: with a length of 3, "k5" becomes "k5x", while "k12"
            // stays as it is. Long keys thus differ only in a few bytes near the front.
            if (key.size() < c.keyLength) key.resize(c.keyLength, 'x');
            keys.push_back(key);
        }
        // Declared outside the inner block so that it outlives the dictionary, whose values write
        // to it as they are destroyed.
        std::vector<int> destroyed;
        {
            CPDFDict d;
            for (int i = 0; i < c.count; ++i)
                d.SetAt(keys[i], std::make_unique<Tracked>(destroyed, i));
            // Every other key gets a new value; the old one goes at once.
            for (int i = 0; i < c.count; i += 2)
                d.SetAt(keys[i], std::make_unique<Tracked>(destroyed, 1000 + i));
            // The replaced keys are 0, 2, 4 and so on, which makes half the count rounded up: 3 of
            // 5 keys.
            EXPECT_EQ(destroyed.size(), static_cast<size_t>((c.count + 1) / 2));
            // Emptied so that the final count covers only the values the dictionary still holds at
            // its end.
            destroyed.clear();

            // A failed ASSERT returns from the function it stands in, here only the lambda, so the
            // statements after the call still run.
            const auto check = [&] {
                // Giving a key a new value must not add an entry, so the size is the number of
                // distinct keys.
                ASSERT_EQ(d.m_pEntries->Size(), static_cast<size_t>(c.count));
                int i = 0;
                for (const auto& [key, value] : *d.m_pEntries) {
                    ASSERT_LT(i, c.count);
                    EXPECT_EQ(key, keys[i]);
                    // Odd keys keep their first value and even ones have the replacement: key 3
                    // holds 3, key 4 holds 1004. The replacement stays in the place where its key
                    // first appeared.
                    EXPECT_EQ(value->GetInt(), i % 2 ? i : 1000 + i);
                    ++i;
                }
                EXPECT_EQ(i, c.count);
                for (int k = 0; k < c.count; ++k) {
                    const CPDFObject* v = d.Lookup(keys[k], OBJ_INTEGER, true);
                    EXPECT_EQ(v->GetInt(), k % 2 ? k : 1000 + k) << keys[k];
                    // A key one byte shorter or longer is another key.
                    for (const std::string& other :
                         {keys[k] + "x", keys[k].substr(0, keys[k].size() - !keys[k].empty())}) {
                        // A neighbouring key may really exist: among 300 keys, "k10" without its
                        // last byte is "k1". Such keys are skipped. The empty key loses no byte,
                        // so its shortened form is itself and is skipped too.
                        if (std::find(keys.begin(), keys.end(), other) == keys.end()) {
                            EXPECT_EQ(d.Lookup(other, OBJ_INTEGER, false), nullptr) << other;
                        }
                    }
                }
            };
            // Has to run before the next entry is added, since it demands exactly the original
            // number of entries.
            check();
            // An entry added later is found with the others.
            d.SetAt("after", CPDFObject::MakeInteger(-1));
            // In the row that sits exactly at the bound, this entry is the one that takes the
            // dictionary past it, so old and new keys are both looked up after the crossing.
            EXPECT_EQ(d.Lookup("after", OBJ_INTEGER, true)->GetInt(), -1);
            EXPECT_EQ(d.Lookup(keys.back(), OBJ_INTEGER, true)->m_nKind, OBJ_INTEGER);
            EXPECT_TRUE(destroyed.empty());
        }
        // The log now holds one id for each key: the odd originals and the even replacements. The
        // value under "after" is a plain integer and does not report its end.
        EXPECT_EQ(destroyed.size(), static_cast<size_t>(c.count));
    }
}

TEST(Object, ArrayKeepsItsOrderPastEveryGrowth) {
    for (int n : {1, 4, 5, 64, 65, 1000}) {
        SCOPED_TRACE(n);
        std::vector<int> destroyed;
        std::vector<int> expected;
        {
            CPDFArray a;
            for (int i = 0; i < n; ++i)
                a.Add(std::make_unique<Tracked>(destroyed, i));
            ASSERT_EQ(a.GetSize(), n);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(a.GetAt(i)->GetInt(), i);
            // The index equal to the size is the first one out of range.
            EXPECT_TRUE(ThrowsPS(PS_RANGECHECK, [&] { a.GetAt(n); }));
        }
        for (int i = n - 1; i >= 0; --i)
            expected.push_back(i);
        // Growing must neither destroy nor reorder elements: the log holds each id once, from n -
        // 1 down to 0, and nothing written earlier.
        EXPECT_EQ(destroyed, expected);
    }
}

// The holders of a shared record see what is added to it through either of them.
TEST(Object, EntriesAddedAfterACopyAreSeenByEveryHolder) {
    CPDFArray a, b;
    a.Add(CPDFObject::MakeInteger(1));
    b.Copy(a);
    // Both arrays hold one record after the copy, so an Add through either goes to its end and
    // both see 1, 2, 3.
    a.Add(CPDFObject::MakeInteger(2));
    b.Add(CPDFObject::MakeInteger(3));
    ASSERT_EQ(a.GetSize(), 3);
    ASSERT_EQ(b.GetSize(), 3);
    EXPECT_EQ(b.GetAt(1)->GetInt(), 2);
    EXPECT_EQ(a.GetAt(2)->GetInt(), 3);

    CPDFDict d;
    d.SetAt("A", CPDFObject::MakeInteger(1));
    auto clone = d.Clone();
    auto& c = static_cast<CPDFDict&>(*clone);
    // With "A" these make 21 entries, all added after the clone was made. If growing gave one
    // holder a record of its own, the clone would miss "K19".
    for (int i = 0; i < 20; ++i)
        d.SetAt("K" + std::to_string(i), CPDFObject::MakeInteger(i));
    // A replacement passes through the shared record as well, here from the clone back to the
    // original.
    c.SetAt("A", CPDFObject::MakeInteger(7));
    EXPECT_EQ(c.Lookup("K19", OBJ_INTEGER, true)->GetInt(), 19);
    EXPECT_EQ(d.Lookup("A", OBJ_INTEGER, true)->GetInt(), 7);
    EXPECT_EQ(d.m_pEntries.use_count(), 2);
}

// A dictionary over a fake document:
//   Absent: missing; Int: 5; Enc: the keyword null; Null: a value the parser failed to make;
//   Chain: 10 0 R, where 10 is 11 0 R and 11 is a dictionary; Missing: 99 0 R (nothing);
//   Loop: 20 0 R, where 20 is 20 0 R; Cycle: 21 0 R, where 21 is 22 0 R and 22 is 21 0 R.
class LookupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The resolver takes ownership of each object; the raw pointer kept here only identifies
        // the dictionary at the end of the chain and is valid as long as the resolver lives.
        m_target = m_doc.Add(11, std::make_unique<CPDFDict>(&m_doc));
        m_doc.Add(10, std::make_unique<CPDFRef>(11, 0));
        m_doc.Add(20, std::make_unique<CPDFRef>(20, 0));
        m_doc.Add(21, std::make_unique<CPDFRef>(22, 0));
        m_doc.Add(22, std::make_unique<CPDFRef>(21, 0));
        m_dict.SetAt("Int", CPDFObject::MakeInteger(5));
        m_dict.SetAt("Enc", CPDFObject::MakeText("null", OBJ_KEYWORD));
        m_dict.SetAt("Null", nullptr);
        m_dict.SetAt("Chain", std::make_unique<CPDFRef>(10, 0));
        m_dict.SetAt("Missing", std::make_unique<CPDFRef>(99, 0));
        m_dict.SetAt("Loop", std::make_unique<CPDFRef>(20, 0));
        m_dict.SetAt("Cycle", std::make_unique<CPDFRef>(21, 0));
    }

    FakeResolver m_doc;
    // Declared after the resolver, so it is destroyed first and never outlives the document it
    // points to.
    CPDFDict m_dict{&m_doc};
    CPDFDict* m_target = nullptr;
};

TEST_F(LookupTest, Cases) {
    enum Result { kNull, kFound, kParseError };
    const struct {
        const char* key;
        uint32_t kinds;
        bool required;
        Result result;
    } cases[] = {
        {"Absent", OBJ_DICT, false, kNull},
        {"Absent", OBJ_DICT, true, kParseError},
        {"Int", OBJ_INTEGER, true, kFound},
        {"Int", OBJ_NUMBER, false, kFound},
        // A present entry of a kind not accepted is an error even when it is optional.
        {"Int", OBJ_DICT, false, kParseError},
        {"Enc", OBJ_NAME | OBJ_DICT, false, kParseError},
        {"Enc", OBJ_KEYWORD, true, kFound},
        {"Null", OBJ_STRING, false, kNull},
        {"Null", OBJ_STRING, true, kParseError},
        {"Chain", OBJ_DICT, true, kFound},
        {"Chain", OBJ_REF, false, kParseError},  // resolved, so never handed out as a reference
        {"Missing", OBJ_DICT, false, kNull},
        {"Missing", OBJ_DICT, true, kParseError},
        {"Loop", OBJ_DICT | OBJ_REF, false, kParseError},
        {"Cycle", OBJ_DICT, false, kParseError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.key << " kinds " << c.kinds << " required " << c.required);
        // A row that must throw is finished here; the plain call below would let the exception out
        // and end the test before the remaining rows.
        if (c.result == kParseError) {
            EXPECT_TRUE(ThrowsPDF(PDF_PARSE, [&] { m_dict.Lookup(c.key, c.kinds, c.required); }));
            continue;
        }
        CPDFObject* v = m_dict.Lookup(c.key, c.kinds, c.required);
        if (c.result == kNull) {
            EXPECT_EQ(v, nullptr);
        } else {
            ASSERT_NE(v, nullptr);
            // The accepted kinds form a mask, so this asks whether the value is of one of them; an
            // integer passes for OBJ_NUMBER.
            EXPECT_TRUE(v->Is(c.kinds));
        }
    }
}

TEST_F(LookupTest, ReferenceChainEndsAtTheDictionaryAndIsResolvedAtEachLookup) {
    EXPECT_EQ(m_dict.Lookup("Chain", OBJ_DICT, true), m_target);
    // Two calls, one for object 10 and one for 11. The second lookup makes two more, so the entry
    // has not been replaced by its target and a later change in the document would be seen.
    EXPECT_EQ(m_doc.m_nCalls, 2);
    EXPECT_EQ(m_dict.Lookup("Chain", OBJ_DICT, true), m_target);
    EXPECT_EQ(m_doc.m_nCalls, 4);
}

TEST_F(LookupTest, LoopEndsAfterABoundedNumberOfSteps) {
    EXPECT_TRUE(ThrowsPDF(PDF_PARSE, [&] { m_dict.Lookup("Loop", OBJ_DICT, false); }));
    // Only an upper bound is checked, not the exact number of steps, so the limit may be tested
    // before or after a call.
    EXPECT_LE(m_doc.m_nCalls, limits::kMaxReferenceChain + 1);

    m_doc.m_nCalls = 0;
    // Even with references accepted, a cycle must be an error and not hand out the reference at
    // which the walk stopped.
    EXPECT_TRUE(ThrowsPDF(PDF_PARSE, [&] { m_dict.Lookup("Cycle", OBJ_DICT | OBJ_REF, false); }));
    EXPECT_LE(m_doc.m_nCalls, limits::kMaxReferenceChain + 1);
}

// Without a document a reference is a value like any other: handed out when its kind is
// asked for, refused otherwise, the entries around it found as they stand.
TEST(LookupWithoutDocument, ReferenceIsKeptAsStored) {
    CPDFDict d;
    d.SetAt("Ref", std::make_unique<CPDFRef>(7, 1));
    d.SetAt("Rex", CPDFObject::MakeInteger(3));
    const CPDFObject* r = d.Lookup("Ref", OBJ_REF | OBJ_DICT, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_nKind, OBJ_REF);
    // The integer slot of a reference's value holds its object number.
    EXPECT_EQ(r->m_value.i, 7);
    EXPECT_TRUE(ThrowsPDF(PDF_PARSE, [&] { d.Lookup("Ref", OBJ_DICT, false); }));
    // "Rex" differs from "Ref" in the last byte alone, and "Re" is a prefix of both, so a match on
    // part of a key would show here.
    EXPECT_EQ(d.Lookup("Rex", OBJ_NUMBER, true)->GetInt(), 3);
    EXPECT_EQ(d.Lookup("Re", OBJ_NUMBER, false), nullptr);
}

TEST_F(LookupTest, ResolveInPlace) {
    CPDFRef ref(10, 0);
    CPDFObject* obj = &ref;
    // The pointer is passed by reference and is itself moved to the target; the reference object
    // it pointed to is not changed.
    m_doc.ResolveInPlace(obj);
    EXPECT_EQ(obj, m_target);

    CPDFObject* scalar = m_dict.Lookup("Int", OBJ_INTEGER, true);
    CPDFObject* same = scalar;
    m_doc.ResolveInPlace(same);
    EXPECT_EQ(same, scalar);

    // A reference to an absent object turns the pointer into null without an exception, so callers
    // have to check for it.
    CPDFRef missing(99, 0);
    obj = &missing;
    m_doc.ResolveInPlace(obj);
    EXPECT_EQ(obj, nullptr);

    CPDFRef loop(20, 0);
    obj = &loop;
    EXPECT_TRUE(ThrowsPDF(PDF_PARSE, [&] { m_doc.ResolveInPlace(obj); }));
}

TEST(Object, ReferenceChainAsLongAsTheLimitResolves) {
    FakeResolver doc;
    // Objects 1 .. limit-1 refer to the next one; object limit is the integer 7.
    const int n = limits::kMaxReferenceChain;
    for (int i = 1; i < n; ++i)
        doc.Add(i, std::make_unique<CPDFRef>(i + 1, 0));
    doc.Add(n, CPDFObject::MakeInteger(7));
    CPDFDict d(&doc);
    d.SetAt("V", std::make_unique<CPDFRef>(1, 0));
    EXPECT_EQ(d.Lookup("V", OBJ_INTEGER, true)->GetInt(), 7);
    // The last call is the one that returns the integer. With a limit of 3, the walk asks for
    // objects 1, 2 and 3: two references and the value. One step fewer allowed and this chain
    // would fail.
    EXPECT_EQ(doc.m_nCalls, n);
}

TEST(Object, LookupWithoutDocumentKeepsTheReference) {
    CPDFDict d;  // no document: references are not resolved
    d.SetAt("R", std::make_unique<CPDFRef>(4, 2));
    CPDFObject* v = d.Lookup("R", OBJ_REF, true);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->m_value.i, 4);
    // The generation is kept beside the object number, so both parts of the stored reference
    // survive the lookup.
    EXPECT_EQ(static_cast<CPDFRef*>(v)->m_nGen, 2);
    EXPECT_TRUE(ThrowsPDF(PDF_PARSE, [&] { d.Lookup("R", OBJ_DICT, false); }));
}

TEST(Object, GetAtRangeCheck) {
    CPDFArray empty;
    EXPECT_EQ(empty.GetSize(), 0);
    // An array without elements has no record yet, so size and index checks must work on a null
    // pointer.
    EXPECT_EQ(empty.m_pElements, nullptr);
    EXPECT_TRUE(ThrowsPS(PS_RANGECHECK, [&] { empty.GetAt(0); }));

    CPDFArray a;
    a.Add(CPDFObject::MakeInteger(10));
    a.Add(std::make_unique<CPDFRef>(3, 0));
    EXPECT_EQ(a.GetAt(0)->GetInt(), 10);
    // Stored references stay references.
    EXPECT_EQ(a.GetAt(1)->m_nKind, OBJ_REF);
    // One below the first index, one past the last, and the extremes of the type, where a sloppy
    // cast or sum could wrap into range.
    for (int32_t bad : {-1, 2, INT32_MIN, INT32_MAX}) {
        EXPECT_TRUE(ThrowsPS(PS_RANGECHECK, [&] { a.GetAt(bad); })) << bad;
        // The range is checked before the value, so a bad index gives PS_RANGECHECK here too and
        // not the PS_UNDEFINED of an element that is no number.
        EXPECT_TRUE(ThrowsPS(PS_RANGECHECK, [&] { a.GetNumberAt(bad); })) << bad;
    }
}

TEST(Object, GetNumberAtResolvesThroughTheDocument) {
    FakeResolver doc;
    doc.Add(3, std::make_unique<CPDFRef>(4, 0));
    doc.Add(4, CPDFObject::MakeReal(612.5f));
    doc.Add(5, CPDFObject::MakeText("x", OBJ_NAME));

    CPDFArray a(&doc);
    a.Add(CPDFObject::MakeInteger(0));
    a.Add(std::make_unique<CPDFRef>(3, 0));
    a.Add(std::make_unique<CPDFRef>(9, 0));  // resolves to nothing
    a.Add(nullptr);
    a.Add(std::make_unique<CPDFRef>(5, 0));
    EXPECT_EQ(a.GetNumberAt(0), 0.0f);
    // Element 1 leads from object 3 to object 4, so the whole chain is followed, not just one
    // step.
    EXPECT_EQ(a.GetNumberAt(1), 612.5f);
    // The element itself is left as it was.
    EXPECT_EQ(a.GetAt(1)->m_nKind, OBJ_REF);
    // A reference to nothing, a null element and a reference to a name all end in the same error
    // that GetNumber raises for a value of the wrong kind.
    for (int32_t i : {2, 3, 4}) {
        EXPECT_TRUE(ThrowsPS(PS_UNDEFINED, [&] { a.GetNumberAt(i); })) << i;
    }

    CPDFArray noDoc;
    noDoc.Add(std::make_unique<CPDFRef>(3, 0));
    // Without a document the reference cannot be followed and is itself no number, so it is
    // refused like any other kind.
    EXPECT_TRUE(ThrowsPS(PS_UNDEFINED, [&] { noDoc.GetNumberAt(0); }));
}

}  // namespace
}  // namespace vellumine

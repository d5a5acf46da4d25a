// A library opened at run time and its entry points, against real stand-in libraries.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/cxx/library.h"

namespace {

using AnswerFn = int (*)();

// The loader's texts a hook was given, one call each.
struct Texts {
    std::vector<std::string> got;
    // The lambda holds a pointer to this object, so the Texts has to outlive the hook and stay in
    // place. Each text is copied into a string, and so can be read after the call.
    auto Hook() {
        return [this](const char *sz) { got.emplace_back(sz); };
    }
};

}  // namespace

TEST(Library, EntryPointsOfAnOpenLibrary) {
    Texts texts;
    auto hook = texts.Hook();
    qlibc::Library library(LIBRARY_STUB, RTLD_NOW, hook);
    ASSERT_TRUE(library.Opened());
    AnswerFn answer = nullptr;
    ASSERT_TRUE(library.Get("LibraryStubAnswer", &answer, hook));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // Neither the open nor the lookup may report anything when it succeeds.
    EXPECT_TRUE(texts.got.empty());
}

TEST(Library, AMissingEntryPointIsToldAndLeavesThePointer) {
    Texts texts;
    auto hook = texts.Hook();
    qlibc::Library library(LIBRARY_STUB_NO_ANSWER, RTLD_NOW, hook);
    ASSERT_TRUE(library.Opened());
    AnswerFn present = nullptr;
    EXPECT_TRUE(library.Get("LibraryStubPresent", &present, hook));
    // Starts from a valid pointer, so that a failed lookup that wrote null would be noticed.
    AnswerFn answer = present;
    EXPECT_FALSE(library.Get("LibraryStubAnswer", &answer, hook));
    EXPECT_EQ(answer, present);  // untouched
    // One text in all: the open and the lookup that succeeded added none.
    ASSERT_EQ(texts.got.size(), 1u);
    EXPECT_NE(texts.got[0].find("LibraryStubAnswer"), std::string::npos) << texts.got[0];
    // Without a hook the answer is the same, and nothing is called.
    EXPECT_FALSE(library.Get("LibraryStubAnswer", &answer));
}

TEST(Library, AMissingLibraryLeavesTheOwnerEmpty) {
    Texts texts;
    auto hook = texts.Hook();
    qlibc::Library library("/nonexistent/libnothing.so", RTLD_NOW, hook);
    EXPECT_FALSE(library.Opened());
    ASSERT_EQ(texts.got.size(), 1u);
    EXPECT_NE(texts.got[0].find("libnothing.so"), std::string::npos) << texts.got[0];
    // Any address that is known and not null will do; it must still be there after the failed
    // lookup.
    void *sym = &texts;
    EXPECT_FALSE(library.Find("LibraryStubAnswer", &sym, hook));
    EXPECT_EQ(sym, &texts);
    // The failed open gave the first text, and the lookup in the empty owner gives the second.
    EXPECT_EQ(texts.got.size(), 2u);
}

TEST(Library, TheHandleMovesAndIsHandedOn) {
    qlibc::Library first(LIBRARY_STUB, RTLD_NOW);
    ASSERT_TRUE(first.Opened());
    qlibc::Library second = std::move(first);
    EXPECT_FALSE(first.Opened());
    ASSERT_TRUE(second.Opened());
    // Release empties the owner but leaves the library usable; the bare handle has no owner until
    // Adopt takes it.
    void *handle = second.Release();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(second.Opened());
    qlibc::Library adopted = qlibc::Library::Adopt(handle);
    AnswerFn answer = nullptr;
    ASSERT_TRUE(adopted.Get("LibraryStubAnswer", &answer));
    EXPECT_EQ(answer(), 42);
    // The entry point is called before this and not after, since closing may unmap its code.
    adopted.Close();
    EXPECT_FALSE(adopted.Opened());
    adopted.Close();  // an empty owner stays empty
}

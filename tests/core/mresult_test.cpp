// The multi-result record.
#include <gtest/gtest.h>

#include "core/qlibc.h"
#include "support/log_capture.h"

using testsupport::ClearErr;

// Takes one multi-result record through allocation, growth, item and flag writes, reuse and
// release, each step relying on the size and contents that the step before it left.
TEST(MResult, SizingItemsAndPluginFlag) {
    QLIBMRESULT *p = QLIBCMResultAlloc();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nItems, 0);
    EXPECT_EQ(p->cbAlloc, 80);
    EXPECT_EQ(p->pluginError, 0);
    ClearErr();
    EXPECT_EQ(QLIBCMResultCoreErrorsGet(p), nullptr);
    EXPECT_EQ(QLIBCErrGet(), 0) << "no items is no error";

    QLIBMRESULT *same = QLIBCMResultInit(p, 16, 0x2000);
    EXPECT_EQ(same, p) << "16 items fit the first 80 bytes";
    EXPECT_EQ(p->cbAlloc, 80);
    // Sixteen 4-byte codes after a 16-byte head fill 80 bytes, so a seventeenth needs 84 and the
    // block grows to 88. Growing may move the record, hence the reassigned pointer.
    p = QLIBCMResultInit(p, 17, 0x0900);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->cbAlloc, 88);
    EXPECT_EQ(p->nItems, 17);
    int *codes = QLIBCMResultCoreErrorsGet(p);
    ASSERT_EQ(codes, p->coreError);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(codes[i], 0x0900);

    EXPECT_EQ(QLIBCMResultSetCoreError(p, 16, 0x0100), 0);
    EXPECT_EQ(codes[16], 0x0100);
    {
        testsupport::LogCapture log;
        ClearErr();
        EXPECT_EQ(QLIBCMResultSetCoreError(p, 17, 0x0200), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        // The bracketed 0 is the value of the failed condition, not the index, which was 17.
        EXPECT_TRUE(log.Has(
            R"(mresult_set_core_error\.cpp:\d+ Invaild Argument \(idx < pMResult->nItems\)=\[0\])"));
        EXPECT_EQ(QLIBCMResultSetCoreError(p, -1, 0x0200), -1);
    }
    EXPECT_EQ(codes[16], 0x0100) << "a failed set changes nothing";

    EXPECT_EQ(QLIBCMResultPluginSuccess(p), 1);
    EXPECT_EQ(QLIBCMResultSetPluginError(p), 0);
    EXPECT_EQ(QLIBCMResultPluginSuccess(p), 0);
    // The pointer in codes must not be used past this call, since the returned record may be at
    // another address.
    p = QLIBCMResultInit(p, 2, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(QLIBCMResultPluginSuccess(p), 1) << "Init clears the flag";
    EXPECT_EQ(p->cbAlloc, 88) << "a record never shrinks on Init";

    p = QLIBCMResultExpand(p, 203);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->cbAlloc, 208) << "rounded down to 8, plus 8";
    QLIBCMResultFree(p);
}

/*
 * Pins the exact what() texts of the engine's exceptions: EInOutError by code, the two file errors
 * by path.
 */
#include "engine/errors.h"

#include <gtest/gtest.h>

namespace {

TEST(EInOutError, TextForEachCode)
{
    // Codes without wording of their own, zero and negatives included, fall back to the number:
    // 112 gives "I/O error 112".
    const std::pair<int, const char*> table[] = {
        {2, "File not found"},        {3, "Invalid filename"},      {4, "Too many open files"},
        {5, "File access denied"},    {100, "Read beyond end of file"}, {101, "Disk full"},
        {106, "Invalid numeric input"}, {112, "I/O error 112"},     {183, "I/O error 183"},
        {0, "I/O error 0"},           {-7, "I/O error -7"},
    };
    for (const auto& [code, text] : table) {
        const dpr::EInOutError e(code);
        EXPECT_STREQ(e.what(), text) << code;
        EXPECT_EQ(e.ErrorCode(), code);
    }
}

TEST(FileErrors, MessagesCarryThePath)
{
    // Each temporary outlives its comparison, so the pointer from what() stays valid.
    EXPECT_STREQ(dpr::EFOpenError("/w/Main.dpr").what(), "ファイル /w/Main.dpr は開けません");
    EXPECT_STREQ(dpr::EWriteError("/w/dprbackup.ini").what(), "/w/dprbackup.ini に書き込めません");
}

} // namespace

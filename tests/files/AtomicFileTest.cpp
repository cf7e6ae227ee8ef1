/*
 * Checks that WriteFileAtomically either puts the whole new content in place or leaves the folder
 * as it was. The tests compare both the file's bytes and the list of folder entries, so a leftover
 * temporary file fails them too.
 */
#include "FileTestSupport.h"

#include "core/AtomicFile.h"

#include <gtest/gtest.h>

using namespace Tessaryn;
using namespace FileTest;

TEST(AtomicFile, CreatesAndReplacesWholeFiles)
{
    TempFolder folder;
    const auto path = folder / "f.bin";
    std::vector<uint8_t> big(200000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31);
    ASSERT_TRUE(WriteFileAtomically(path, big));
    EXPECT_EQ(ReadBytes(path), big);
    ASSERT_TRUE(WriteFileAtomically(path, std::vector<uint8_t>{}));
    EXPECT_TRUE(ReadBytes(path).empty());
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"f.bin"});
}

TEST(AtomicFile, FailuresLeaveTheOldFileAndNoTemporary)
{
    TempFolder folder;
    const auto path = folder / "f.bin";
    WriteBytes(path, {1, 2, 3});
    const std::vector<uint8_t> content(150000, 0xAB);
    // The fault positions run from 0 to the full 150000 bytes, so even a failure after the last
    // byte must keep the old three bytes.
    for (std::size_t failAt : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{70000}, content.size()}) {
        SetAtomicWriteFault(failAt);
        std::string why;
        EXPECT_FALSE(WriteFileAtomically(path, content, &why)) << failAt;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{1, 2, 3})) << failAt;
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"f.bin"}) << failAt;
    }
    // The fault setting outlives a call, so it is cleared before the writes that must fail for
    // their own reasons or succeed.
    SetAtomicWriteFault(std::nullopt);
    EXPECT_FALSE(WriteFileAtomically(folder / "missing" / "f.bin", content));
    EXPECT_FALSE(WriteFileAtomically("", content));
    EXPECT_TRUE(WriteFileAtomically(path, content));
}

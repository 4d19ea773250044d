// The wire form of the PCCC requests and replies, and data-table addresses.
#include "plc/data_address.h"
#include "plc/frames.h"

#include <gtest/gtest.h>

namespace {

TEST(Frames, TypedReadRequestBytes) {
    plc::PcccRequest q;
    q.requestor = {0x1234, 0xA1B2C3D4};
    q.tns = 0x005C;
    q.function = plc::kTypedRead;
    q.address = {103, 0, 0};
    q.byteCount = 60;
    const std::vector<uint8_t> expected = {
        0,    0,    0,    0,    5,    0,    2,    0, // interface handle, timeout, two items
        0,    0,    0,    0,                         // null address item
        0xB2, 0,    23,   0,                         // unconnected data item, 23 bytes
        0x4B, 0x02, 0x20, 0x67, 0x24, 0x01,          // Execute PCCC to the PCCC object, instance 1
        0x07, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1,    // requestor id
        0x0F, 0x00, 0x5C, 0x00, 0xA2,                // CMD, STS, TNS, FNC
        60,   103,  0x89, 0,    0};                  // byte size, file, integer type, element, sub-element
    EXPECT_EQ(plc::PcccRequestBody(q), expected);
}

TEST(Frames, WriteRoundTripWithWideElementField) {
    plc::PcccRequest q;
    q.function = plc::kTypedWrite;
    q.address = {300, 255, 0};
    q.words = {-1, 1234};
    q.byteCount = 4;
    const auto body = plc::PcccRequestBody(q);
    // File 300 and element 255 take the three-byte form.
    const std::vector<uint8_t> tail = {4,    0xFF, 0x2C, 0x01, 0x89, 0xFF, 0xFF,
                                       0x00, 0,    0xFF, 0xFF, 0xD2, 0x04};
    ASSERT_GE(body.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), body.end() - long(tail.size())));
    const auto parsed = plc::ParsePcccRequestBody(body);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->address, q.address);
    EXPECT_EQ(parsed->words, q.words);
}

TEST(Frames, RepliesAndTruncation) {
    plc::PcccReply ok;
    ok.tns = 9;
    ok.words = {1, -2, 3};
    const auto body = plc::PcccReplyBody(ok);
    auto parsed = plc::ParsePcccReplyBody(body);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->words, ok.words);
    EXPECT_EQ(parsed->tns, 9);

    plc::PcccReply ext;
    ext.status = plc::kExtendedStatus;
    ext.extStatus = 6;
    parsed = plc::ParsePcccReplyBody(plc::PcccReplyBody(ext));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->status, 0xF0);
    EXPECT_EQ(parsed->extStatus, 6);

    // Every truncation of a valid reply is refused or parsed within its bytes, never read past them.
    for (size_t n = 0; n < body.size(); ++n) {
        std::vector<uint8_t> cut(body.begin(), body.begin() + long(n));
        const auto r = plc::ParsePcccReplyBody(cut);
        if (r) {
            EXPECT_LT(r->words.size(), ok.words.size());
        }
    }
}

TEST(DataAddress, Parse) {
    EXPECT_EQ(plc::ParseDataAddress("N103:00"), (plc::DataAddress{103, 0, 0}));
    EXPECT_EQ(plc::ParseDataAddress("N103:28"), (plc::DataAddress{103, 28, 0}));
    EXPECT_EQ(plc::ParseDataAddress("N7:255"), (plc::DataAddress{7, 255, 0}));
    for (const char* bad : {"", "N103", "B3:0", "N:1", "N103:", "N103:x", "N70000:0", "N1:2:3"})
        EXPECT_FALSE(plc::ParseDataAddress(bad)) << bad;
    EXPECT_EQ(plc::FormatDataAddress({103, 4, 0}), "N103:04");
}

} // namespace

// The helper's reply is read as untrusted input: hand-made replies that a helper gone wrong could send are
// each refused with their reason, nothing thrown, no object left, and no more memory taken than the bytes
// that came. The replies are made from the reply of a real read.

#include "kit_test_support.h"

#include "kit/IwIges.h"
#include "kit/IwIgesReply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

using namespace kittest;

namespace {

std::string ReplyCorpusFile(const std::string& name) {
    return test_support::SourcePath("tests/kit/iges-corpus/" + name);
}

template <typename T>
std::string FieldBytes(T value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string ReplyMessage(char kind, const std::string& body) {
    std::string message;
    iwiges_AppendMessageHeader(message, kind, body.size());
    return message + body;
}

// The result body of the read of a corpus file in this process, as the helper writes it.
std::string RealResult(const std::string& file) {
    IwContext context;
    IwIgesOutcome outcome;
    outcome.status = iwiges_ReadIges(context, ReplyCorpusFile(file).c_str(), nullptr, 1, &outcome.surfaces, 1,
                                     &outcome.breps, 1, 0, &outcome.report);
    outcome.report.notices = {"a notice", "another notice"};
    outcome.lastError = "the last error";
    std::string body;
    EXPECT_TRUE(iwiges_WriteOutcome(body, context, outcome));
    return body;
}

// Where the fixed fields of a result's body end and its notices begin.
size_t NoticesAt(const std::string& body) {
    size_t at = 16;
    for (int text = 0; text < 2; ++text) {
        uint64_t size = 0;
        std::memcpy(&size, body.data() + at, sizeof size);
        at += 8 + size;
    }
    return at;
}

// Where the count of surfaces stands: after the two notices of RealResult.
size_t SurfacesAt(const std::string& body) {
    size_t at = NoticesAt(body) + 8;
    for (int notice = 0; notice < 2; ++notice) {
        uint64_t size = 0;
        std::memcpy(&size, body.data() + at, sizeof size);
        at += 8 + size;
    }
    return at;
}

struct Fed {
    bool answered = false;
    bool reading = false;
    std::string refusal;
    std::vector<std::string> texts;
    size_t largestRoom = 0; // beyond the bytes that came before it
};

// Feeds the reply to a reader chunk by chunk, as the socket would give it.
Fed Feed(IwIgesReplyReader& reader, const std::string& reply, size_t chunk) {
    Fed fed;
    DebugCapture debug;
    size_t at = 0;
    while (reader.Reading() && at < reply.size()) {
        const std::span<char> room = reader.Room();
        fed.largestRoom = std::max(fed.largestRoom, room.size() > at ? room.size() - at : 0);
        const size_t count = std::min({room.size(), chunk, reply.size() - at});
        std::memcpy(room.data(), reply.data() + at, count);
        at += count;
        reader.Took(count);
    }
    fed.answered = reader.Answered();
    fed.reading = reader.Reading();
    fed.refusal = reader.Refusal();
    fed.texts = debug.texts();
    return fed;
}

} // namespace

TEST(KitIgesHelperReply, TheReplyOfARealReadIsReadWholeInAnyChunks) {
    const std::string body = RealResult("bug25837_S.igs");
    const std::string reply = ReplyMessage(kIwIgesText, "Reading IGES file: 0%\n") +
                              ReplyMessage(kIwIgesText, "Reading IGES file: 100%\n") +
                              ReplyMessage(kIwIgesResult, body);
    for (const size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, reply.size()}) {
        IwIgesReplyReader reader(1 << 20);
        const Fed fed = Feed(reader, reply, chunk);
        ASSERT_TRUE(fed.answered) << chunk << ": " << fed.refusal;
        EXPECT_FALSE(reader.Last());
        EXPECT_EQ(fed.texts,
                  (std::vector<std::string>{"Reading IGES file: 0%\n", "Reading IGES file: 100%\n"}));
        ASSERT_EQ(reader.Result(), body);

        IwContext context;
        {
            IwIgesOutcome outcome;
            std::string why;
            ASSERT_TRUE(iwiges_ReadOutcome(context, reader.Result(), outcome, why)) << why;
            EXPECT_EQ(outcome.status, IW_SUCCESS);
            EXPECT_EQ(outcome.report.notices, (std::vector<std::string>{"a notice", "another notice"}));
            EXPECT_EQ(outcome.lastError, "the last error");
            EXPECT_GT(outcome.breps.GetSize(), 0);
            // What is read writes the same bytes again.
            std::string again;
            ASSERT_TRUE(iwiges_WriteOutcome(again, context, outcome));
            EXPECT_EQ(again, body);
        }
        EXPECT_EQ(context.GetObjectCount(), 0);
    }
}

// Replies refused as they come: each with its reason, before any byte it claims is taken.
TEST(KitIgesHelperReply, AReplyBeyondItsAllowanceOrOfUnknownMessagesIsRefusedAsItComes) {
    const std::string body = RealResult("bug24012_face.igs");
    const std::string largerThanAllowance =
        "The IGES translator's reply is larger than the read's allowance of 4096 bytes";
    struct Case {
        const char* name;
        std::string reply;
        std::string refusal;
        bool chunked = true; // refused however the bytes come; else when they come together
    };
    std::string longResult = ReplyMessage(kIwIgesResult, "");
    std::memcpy(longResult.data() + 1, "\x00\x00\x10\x00\x00\x00\x00\x00", 8); // 1 MB claimed
    std::string hugeText = ReplyMessage(kIwIgesText, "");
    std::memcpy(hugeText.data() + 1, "\xff\xff\xff\xff\xff\xff\xff\x7f", 8);
    std::string manyTexts;
    for (int text = 0; text < 200; ++text) {
        manyTexts += ReplyMessage(kIwIgesText, "Reading IGES file: 50%\n");
    }
    const Case cases[] = {
        {"a result larger than the allowance", longResult + std::string(100, 'x'), largerThanAllowance},
        {"a text of 2^63 bytes", hugeText + "text", largerThanAllowance},
        {"texts that add up to more than the allowance", manyTexts + ReplyMessage(kIwIgesResult, body),
         largerThanAllowance},
        {"a message of unknown kind", ReplyMessage('X', "text"),
         "The IGES translator's reply is damaged (a message of unknown kind)"},
        {"a short result followed by more bytes",
         ReplyMessage(kIwIgesResult, body.substr(0, 10)) + body.substr(10),
         "The IGES translator's reply is damaged (bytes after its result)", false},
        {"a second result after the first",
         ReplyMessage(kIwIgesResult, "result") + ReplyMessage(kIwIgesResult, "result"),
         "The IGES translator's reply is damaged (bytes after its result)", false},
    };
    for (const Case& c : cases) {
        for (const size_t chunk : {c.reply.size(), size_t{3}}) {
            if (chunk == 3 && !c.chunked) {
                continue;
            }
            IwIgesReplyReader reader(4096);
            Fed fed;
            ASSERT_NO_THROW(fed = Feed(reader, c.reply, chunk)) << c.name;
            EXPECT_FALSE(fed.answered) << c.name;
            EXPECT_EQ(fed.refusal, c.refusal) << c.name << ", chunks of " << chunk;
            EXPECT_LE(fed.largestRoom, size_t{1} << 16) << c.name;
        }
    }

    // A result that claims 4 GB within the default allowance of 8 GB, of which 1000 bytes come: the reader
    // waits for the rest without taking room for it.
    std::string claimed = ReplyMessage(kIwIgesResult, "");
    std::memcpy(claimed.data() + 1, "\x00\x00\x00\x00\x01\x00\x00\x00", 8);
    IwIgesReplyReader reader(uint64_t{8} << 30);
    const Fed fed = Feed(reader, claimed + std::string(1000, 'x'), 100);
    EXPECT_TRUE(fed.reading);
    EXPECT_LE(fed.largestRoom, size_t{1} << 16);
}

// Results whose stated length holds, read as the helper's outcome: each refused with its reason, nothing
// thrown and no object left.
TEST(KitIgesHelperReply, ADamagedResultIsRefusedWithItsReason) {
    const std::string body = RealResult("bug24012_face.igs");
    const size_t notices = NoticesAt(body);
    const size_t surfaces = SurfacesAt(body);
    auto with = [&](size_t at, const std::string& bytes) {
        std::string changed = body;
        changed.replace(at, bytes.size(), bytes);
        return changed;
    };
    struct Case {
        const char* name;
        std::string body;
        std::string detail;
    };
    const Case cases[] = {
        {"a result of 10 bytes", body.substr(0, 10), "the result ends within its status"},
        {"an empty result", "", "the result ends within its status"},
        {"negative faces found", with(8, FieldBytes<int32_t>(-1)), "a negative count of faces"},
        {"a reason longer than the result", with(16, FieldBytes<uint64_t>(UINT64_MAX)),
         "a text runs past the result's end"},
        {"2^40 notices", with(notices, FieldBytes<uint64_t>(uint64_t{1} << 40)),
         "more notices than the result holds"},
        {"one notice more than the bytes left hold",
         with(notices, FieldBytes<uint64_t>((body.size() - notices - 8) / 8 + 1)),
         "more notices than the result holds"},
        {"a notice longer than the result", with(notices + 8, FieldBytes<uint64_t>(body.size())),
         "a text runs past the result's end"},
        {"2^62 surfaces", with(surfaces, FieldBytes<uint64_t>(uint64_t{1} << 62)),
         "more surfaces than the result holds"},
        {"a surface that is not there", with(surfaces, FieldBytes<uint64_t>(1)), "a surface does not read"},
        {"a result cut within its brep", body.substr(0, body.size() - 40), "a brep does not read"},
        {"bytes after the last brep", body + "more", "bytes after the last brep"},
    };
    for (const Case& c : cases) {
        IwContext context;
        {
            IwIgesOutcome outcome;
            std::string why;
            bool read = true;
            DebugCapture quiet;
            ASSERT_NO_THROW(read = iwiges_ReadOutcome(context, c.body, outcome, why)) << c.name;
            EXPECT_FALSE(read) << c.name;
            EXPECT_EQ(why, std::string("The translated objects cannot be handed back (") + c.detail + ")")
                << c.name;
            EXPECT_EQ(outcome.breps.GetSize() + outcome.surfaces.GetSize(), 0) << c.name;
        }
        EXPECT_EQ(context.GetObjectCount(), 0) << c.name;
    }
}

// A reply cut short: the reader waits for the rest, and the read ends without a result when the helper's end
// closes.
TEST(KitIgesHelperReply, ATruncatedReplyIsNoResult) {
    const std::string reply = ReplyMessage(kIwIgesText, "Reading IGES file: 0%\n") +
                              ReplyMessage(kIwIgesResult, RealResult("bug24012_face.igs"));
    for (const size_t cut : {size_t{5}, size_t{40}, reply.size() / 2, reply.size() - 1}) {
        IwIgesReplyReader reader(1 << 20);
        const Fed fed = Feed(reader, reply.substr(0, cut), 64);
        EXPECT_TRUE(fed.reading) << cut;
        EXPECT_FALSE(fed.answered) << cut;
        EXPECT_TRUE(reader.Result().empty()) << cut;
    }
}

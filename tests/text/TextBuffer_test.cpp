// A line callback names its argument's type: TextBuffer::Line, one int member.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "meta/FunctionImpl.h"
#include "text/TextBuffer.h"

namespace {

int gTextBufferLineLength = -1;
void TextBufferTakeLine(const TextBuffer::Line& line) { gTextBufferLineLength = line.mLength; }

} // namespace

TEST(TextBufferLine, ALineCallbackDescribesAndReceivesTheLine) {
    std::unique_ptr<FunctionBase> callback(MakeFunctionCallback(&TextBufferTakeLine));
    MetaClassDescription* d = GetMetaClassDescription<TextBuffer::Line>();
    ASSERT_EQ(callback->GetArg1Description(), d);
    EXPECT_EQ(callback->GetArg2Description(), nullptr);
    EXPECT_EQ(std::string(d->GetTypeName().c_str()), "TextBuffer::Line");
    MetaMemberDescription* member = d->GetFirstMember();
    ASSERT_NE(member, nullptr);
    EXPECT_STREQ(member->mpName, "mLength");
    EXPECT_EQ(member->GetMemberClassDescription(), GetMetaClassDescription<int32_t>());
    EXPECT_EQ(member->mpNextMember, nullptr);

    TextBuffer::Line line;
    line.mLength = 42;
    callback->Call1(&line, d);
    EXPECT_EQ(gTextBufferLineLength, 42);
}

#include <gtest/gtest.h>

#include "meta/DCArray.h"
#include "stream/support/FakeStream.h"

TEST(DataStreamPartsArray, ReleasesItsStreamsThroughEveryPath) {
    // The parts array through the container interface: removal, clearing, resizing and
    // destruction each let go of exactly the references they held.
    Ptr<FakeStream> s = FakeStream::Make(Pattern(4));
    {
        DCArray<Ptr<DataStream>, 10> parts;
        for (int i = 0; i < 3; ++i) parts.PushBack(Ptr<DataStream>(s));
        EXPECT_EQ(s->mRefCount.load(), 4);
        ContainerInterface& c = parts;
        c.RemoveElement(0);
        EXPECT_EQ(s->mRefCount.load(), 3);
        c.Resize(5); // new slots hold no stream
        EXPECT_EQ(c.GetSize(), 5);
        EXPECT_EQ(static_cast<Ptr<DataStream>*>(c.GetElement(4))->get(), nullptr);
        EXPECT_EQ(s->mRefCount.load(), 3);
        c.ClearElements();
        EXPECT_EQ(s->mRefCount.load(), 1);
        parts.PushBack(Ptr<DataStream>(s));
        EXPECT_EQ(s->mRefCount.load(), 2);
    }
    EXPECT_EQ(s->mRefCount.load(), 1);
}

#include "meta/DateStampMeta.h"

#include "meta/IntrinsicTypes.h"

void MetaClassTraits<DateStamp>::Build(MetaClassDescription& d) {
    GE_META_MEMBER(d, DateStamp, mSec, 0);
    GE_META_MEMBER(d, DateStamp, mMin, 0);
    GE_META_MEMBER(d, DateStamp, mHour, 0);
    GE_META_MEMBER(d, DateStamp, mMday, 0);
    GE_META_MEMBER(d, DateStamp, mMon, 0);
    GE_META_MEMBER(d, DateStamp, mYear, 0);
    GE_META_MEMBER(d, DateStamp, mWday, 0);
    GE_META_MEMBER(d, DateStamp, mYday, 0);
    GE_META_MEMBER(d, DateStamp, mIsdst, 0);
}

#include "meta/RangeTypes.h"

void MetaClassTraits<TRange<MetaULong>>::Build(MetaClassDescription& d) {
    GE_META_MEMBER(d, TRange<MetaULong>, min, 0);
    GE_META_MEMBER(d, TRange<MetaULong>, max, 0);
}

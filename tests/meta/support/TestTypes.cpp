#include "meta/support/TestTypes.h"

namespace MetaTest {

void Record::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Record, mId, 0);
    GE_META_MEMBER(d, Record, mWeight, 0);
    GE_META_MEMBER(d, Record, mNote, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, Record, mCache, MetaFlag_NoObjectCrc);
    GE_META_MEMBER(d, Record, mKey, 0);
    GE_META_MEMBER(d, Record, mTracker, MemberFlag_NoEquivalence);
}

MetaClassDescription* Animal::GetMetaClassDescription() const { return ::GetMetaClassDescription<Animal>(); }
MetaClassDescription* Mammal::GetMetaClassDescription() const { return ::GetMetaClassDescription<Mammal>(); }
MetaClassDescription* Dog::GetMetaClassDescription() const { return ::GetMetaClassDescription<Dog>(); }

void Animal::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, Animal, mLegs, 0); }

void Mammal::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, Mammal, Animal);
    GE_META_MEMBER(d, Mammal, mFur, 0);
}

void Dog::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, Dog, Mammal);
    GE_META_MEMBER(d, Dog, mTricks, 0);
}

void EnumColour::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumColour>(d).AddEnum("eRed", 1).AddEnum("eGreen", 2).AddEnum("eBlue", 3);
}

void TextAlignmentType::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, TextAlignmentType, mAlignmentType, MemberFlag_FlagNames)
        .AddFlagName("Left Justified", 1)
        .AddFlagName("Centered", 2)
        .AddFlagName("Right Justified", 4)
        .AddFlagName("Top", 8)
        .AddFlagName("Middle", 16)
        .AddFlagName("Bottom", 32);
}

void EnumHTextAlignmentType::BuildMetaClass(MetaClassDescription& d) { MetaEnum::Build<EnumHTextAlignmentType>(d); }
void EnumVTextAlignmentType::BuildMetaClass(MetaClassDescription& d) { MetaEnum::Build<EnumVTextAlignmentType>(d); }

} // namespace MetaTest

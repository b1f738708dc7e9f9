#include "dialog/DlgChoice.h"

#include "dialog/DlgClassRegistry.h"

#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"

MetaClassDescription* DlgChoice::GetMetaClassDescription() const { return ::GetMetaClassDescription<DlgChoice>(); }

void DlgChoice::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgChoice, DlgChild);
    GE_META_BASE(d, DlgChoice, DlgConditionSet);
}

MetaClassDescription* DlgChoicesChildPre::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgChoicesChildPre>();
}

void DlgChoicesChildPre::BuildMetaClass(MetaClassDescription& d) { GE_META_BASE(d, DlgChoicesChildPre, DlgChild); }

MetaClassDescription* DlgChoicesChildPost::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgChoicesChildPost>();
}

void DlgChoicesChildPost::BuildMetaClass(MetaClassDescription& d) { GE_META_BASE(d, DlgChoicesChildPost, DlgChild); }

MetaClassDescription* DlgChildSetChoice::GetChildMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgChoice>();
}

MetaClassDescription* DlgChildSetChoice::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgChildSetChoice>();
}

void DlgChildSetChoice::BuildMetaClass(MetaClassDescription& d) { GE_META_BASE(d, DlgChildSetChoice, DlgChildSet); }

MetaClassDescription* DlgChildSetChoicesChildPre::GetChildMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgChoicesChildPre>();
}

MetaClassDescription* DlgChildSetChoicesChildPre::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgChildSetChoicesChildPre>();
}

void DlgChildSetChoicesChildPre::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgChildSetChoicesChildPre, DlgChildSet);
}

MetaClassDescription* DlgChildSetChoicesChildPost::GetChildMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgChoicesChildPost>();
}

MetaClassDescription* DlgChildSetChoicesChildPost::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgChildSetChoicesChildPost>();
}

void DlgChildSetChoicesChildPost::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgChildSetChoicesChildPost, DlgChildSet);
}

const DlgChildClassInfo* DlgChoice::GetTypeSymbol() const { return &DlgChildClassRecord<DlgChoice>(); }
const DlgChildClassInfo* DlgChoicesChildPre::GetTypeSymbol() const {
    return &DlgChildClassRecord<DlgChoicesChildPre>();
}
const DlgChildClassInfo* DlgChoicesChildPost::GetTypeSymbol() const {
    return &DlgChildClassRecord<DlgChoicesChildPost>();
}

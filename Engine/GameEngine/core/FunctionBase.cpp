#include "core/FunctionBase.h"

#include "core/BlockPool.h"

FunctionBase::~FunctionBase() = default;

void* FunctionBase::operator new(size_t size) noexcept { return BlockPool::AllocSized(size, "FunctionBase"); }

void FunctionBase::operator delete(void* block, size_t size) noexcept { BlockPool::FreeSized(block, size); }

void* FunctionBase::GetTarget() const { return nullptr; }

const MetaClassDescription* FunctionBase::GetArg1Description() const { return nullptr; }
const MetaClassDescription* FunctionBase::GetArg2Description() const { return nullptr; }
const MetaClassDescription* FunctionBase::GetArg3Description() const { return nullptr; }
const MetaClassDescription* FunctionBase::GetArg4Description() const { return nullptr; }

void FunctionBase::Call4(void*, const MetaClassDescription*, void*, const MetaClassDescription*, void*,
                         const MetaClassDescription*, void*, const MetaClassDescription*) {}
void FunctionBase::Call3(void*, const MetaClassDescription*, void*, const MetaClassDescription*, void*,
                         const MetaClassDescription*) {}
void FunctionBase::Call2(void*, const MetaClassDescription*, void*, const MetaClassDescription*) {}
void FunctionBase::Call1(void*, const MetaClassDescription*) {}

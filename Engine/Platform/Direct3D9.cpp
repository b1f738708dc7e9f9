#include "Platform/Direct3D9.h"

#include "Platform/FakeDirect3D9.h"

namespace plat::d3d9 {

namespace {

Backend* gBackend = nullptr;

FakeBackend& Null() {
    static FakeBackend* sNull = [] {
        auto* backend = new FakeBackend(FakeProfile::Capable());
        backend->State().record = false; // a long run would grow the record without end
        return backend;
    }();
    return *sNull;
}

} // namespace

Backend& GetBackend() { return gBackend ? *gBackend : Null(); }

void SetBackend(Backend* backend) { gBackend = backend; }

Backend& NullBackend() { return Null(); }

int64_t NullPresentCount() { return Null().State().presents; }

} // namespace plat::d3d9

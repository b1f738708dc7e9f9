#pragma once
// The start-up type registration: every type a stored file, a property set or a script may
// name is described (found by name, name hash and extension) before the first file is read.
// RegisterMetaClassDescriptions runs, in order:
//   1. the operation installers (GetTypeRegistrationInstallers);
//   2. the listed registrations (GetTypeRegistrationRows);
//   3. the resource-handle family: each resource type, its Handle<T> and the handle mixer
//      (GetResourceHandleFamily);
//   4. the animated-value family (RegisterAnimatedValueTypes, app/AnimatedValueTypes.h);
//   5. the engine's own early registrations, each with why it cannot wait for first use
//      (GetEarlyTypeRegistrations);
//   6. MetaClassDescription::RegisterKnownTypes, rebuilding anything a restart wiped.
// Every getter builds once, so running it again (an engine restart) changes nothing. Main
// thread, after the event frames exist and before any stream.
#include <span>

#include "meta/MetaClassDescription.h"

struct TypeRegistrationInstaller {
    const char* mName;
    void (*mRun)();
};

// One listed registration. mName is the registry name the description must carry; a null
// getter marks a type not built yet (pending), which the driver skips.
struct TypeRegistrationRow {
    const char* mName;
    MetaClassGetter mGetter;
};

// One member of the resource-handle family: the resource type's registry name, its
// description's getter and its Handle<T> getter; mInstall builds both and puts the handle
// mixer (operation 7) on Handle<T>.
struct ResourceHandleFamilyMember {
    const char* mName;
    MetaClassGetter mType;
    MetaClassGetter mHandle;
    void (*mInstall)();
};

struct EarlyTypeRegistration {
    const char* mName;
    void (*mRun)();
    const char* mReason;
};

std::span<const TypeRegistrationInstaller> GetTypeRegistrationInstallers();
std::span<const TypeRegistrationRow> GetTypeRegistrationRows();
std::span<const ResourceHandleFamilyMember> GetResourceHandleFamily();
std::span<const EarlyTypeRegistration> GetEarlyTypeRegistrations();

void RegisterResourceHandleTypes();
void RegisterMetaClassDescriptions();

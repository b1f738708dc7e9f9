#pragma once
// The seam through which ResourceAddress::Resolve asks the location registries where a
// name lives. The registries install their finder at start-up; until then (and in tests
// that install none) every lookup finds nothing, so plain and logical names resolve to
// the empty address.
#include "core/Symbol.h"
#include "stream/ResourceAddress.h"

class ResourceAddressResolver {
public:
    virtual ~ResourceAddressResolver() = default;

    // The own address of the concrete location that holds a resource named name, as the
    // master logical location finds it; the empty address when none does. Whatever
    // reference the lookup takes is released before returning.
    virtual ResourceAddress FindResourceLocation(const Symbol& name) {
        (void)name;
        return ResourceAddress();
    }
    // The own address of the concrete location registered under name (such as
    // "<User>/"); the empty address when none is.
    virtual ResourceAddress FindConcreteLocationByName(const Symbol& name) {
        (void)name;
        return ResourceAddress();
    }

    // The finder in use (never null: a do-nothing one until another is set).
    static ResourceAddressResolver& Get();
    // Installs resolver (null restores the do-nothing one) and returns the one it
    // replaces. The caller keeps ownership and keeps it alive while installed.
    static ResourceAddressResolver* Set(ResourceAddressResolver* resolver);
};

#pragma once
// ResourceAddress: what every resource, folder, archive and bundle is named by. A value of
// three words: a kind, the Symbol of the name, and a pointer to the interned address of
// the container that holds it (null when there is none). Parents are interned, so two
// addresses are equal exactly when their three words are.
//
// Text forms parsed (default kind K, usually 1; folder and file code passes 2):
//   prefs.prop, <User>/prefs.prop   (K, text, none): plain names keep their text
//   /a//b/c.prop                    (2, c.prop, ->(2, ///a/b/, none))
//   /a/b/, D:\data\                 folders (2, ///a/b/, none), (2, ///D:/data/, none)
//   locator: qmcache: ps3save: memory:   (kind, name, none), leading slashes dropped
//   file:/x/y.prop, file:D:/x/y.prop     as the absolute and drive paths above
//   http://host/x                   (3, //host/x, none)
//   logical:<User>/saves/a.prop     (4, a.prop, ->(4, <User>/saves/, none))
//   qmarch:X!m, bundle:X!m          (6|7, m, ->(6|7, empty, ->X)); without !m the location
//   winexe:C!m                      (8, m, ->(8, C, none))
// Anything else, and every malformed text, gives the empty address; nothing is reported.
// Scheme words match case-sensitively, so "Locator:x" is the plain name "Locator:x".
#include <cstdint>

#include "core/String.h"
#include "core/Symbol.h"

class ResourceAddressString;

// Address kinds; the value indexes the table of scheme words.
enum AddressKind : int32_t {
    kAddressEmpty = 0,
    kAddressLocator = 1,
    kAddressFile = 2,
    kAddressHttp = 3,
    kAddressLogical = 4,
    kAddressCache = 5,
    kAddressArchive = 6,
    kAddressBundle = 7,
    kAddressProgram = 8,
    kAddressSave = 9,
    kAddressMemory = 10,
    kAddressKindCount = 11,
};

// The scheme word of a kind ("" for 0 and for kinds outside 0 to 10).
const char* GetAddressSchemeWord(int32_t kind);

// A text without any of ! * / < > ? (the empty text counts as valid).
bool IsValidResourceName(std::string_view text);

class ResourceAddress {
public:
    ResourceAddress() = default;
    // (1, name, none).
    ResourceAddress(const Symbol& name) : mKind(kAddressLocator), mName(name) {}
    ResourceAddress(const Symbol& name, int32_t kind) : mKind(kind), mName(name) {}
    // parent must be interned (or null).
    ResourceAddress(const Symbol& name, int32_t kind, const ResourceAddress* parent)
        : mKind(kind), mName(name), mpParent(parent) {}
    // Parses with default kind 1 (or the kind given); what follows a member's "!" in
    // nested archive forms is dropped.
    ResourceAddress(const String& text);
    ResourceAddress(const char* text);
    ResourceAddress(const String& text, int32_t defaultKind);
    ResourceAddress(const char* text, int32_t defaultKind);
    ResourceAddress(const ResourceAddressString& address);
    ResourceAddress& operator=(const String& text);
    ResourceAddress& operator=(const ResourceAddressString& address);

    // Kind 0 parses the text as it stands (a plain name becoming kind 1); kinds 1 to 10
    // parse it behind the kind's scheme word and keep the result only when its kind is
    // the one asked for. With resolve set, a
    // result that is not concrete is resolved. A kind outside 0 to 10 gives the empty
    // address.
    static ResourceAddress FromKindAndName(int32_t kind, const String& text, bool resolve);

    void Clear() { *this = ResourceAddress(); }

    int32_t GetKind() const { return mKind; }
    const Symbol& GetName() const { return mName; }
    const ResourceAddress* GetParent() const { return mpParent; }

    // Kind 0, or an empty name together with no parent.
    bool IsEmpty() const { return mKind == kAddressEmpty || (mName.IsEmpty() && !mpParent); }
    // The name of the resource this names: the name for kinds 0, 1, 5, 9, 10; for the
    // container kinds the name only when a parent is set (a parentless one is a
    // container, not a resource), else the empty Symbol.
    Symbol GetResourceName() const;
    // A folder (kind 2, no parent, a name), a program-file or save container (8, 9: no
    // parent, a name), or an archive or bundle location (6, 7: a parent, no name).
    bool IsLocation() const;
    // No address on the chain from this one up is of kind 1 or 4.
    bool IsConcrete() const;

    // Same kind, same name, same parent pointer.
    friend bool operator==(const ResourceAddress& a, const ResourceAddress& b) {
        return a.mKind == b.mKind && a.mName == b.mName && a.mpParent == b.mpParent;
    }
    // By kind, then the name's 64-bit value as unsigned, then the parent pointer.
    friend bool operator<(const ResourceAddress& a, const ResourceAddress& b);

    // Text form: scheme word, ":" and the name as the decimal value of its Symbol, with
    // the parents' text in front. It identifies the address but does not parse back.
    String AsString() const;

    // The one stored copy equal to address, added the first time. The pointer stays
    // valid until ReleaseCache. Any thread may intern (the set has its own lock).
    static const ResourceAddress* Intern(const ResourceAddress& address);
    // At shutdown: forgets every stored address (their parent links first). Pointers
    // returned by Intern, and addresses whose parents they are, are invalid afterwards.
    static void ReleaseCache();
    // Number of stored addresses (for tests and statistics).
    static int32_t GetInternCount();

    // An address of this kind naming name inside this location (parent = this,
    // interned); the empty address when this is not a location.
    ResourceAddress MakeChildAddress(const Symbol& name) const;
    ResourceAddressString MakeChildAddress(const String& name) const;
    // An address of kind with an empty name inside this one (archive and bundle code
    // passes 6 and 7 to name the location inside a file); empty when this is empty.
    ResourceAddress MakeContainerAddress(int32_t kind) const;

    // The concrete form: plain (1) and logical (4) names are looked up through the
    // location finder (ResourceAddressResolver.h); the empty address when nothing
    // holds them. Other kinds with concrete parents come back unchanged.
    ResourceAddress Resolve() const;
    // The interned address of the location that holds the resolved resource (a file's
    // folder, an archive member's archive location); the static empty address when the
    // resolved address is empty or of kind 1, 5, 9 or 10.
    const ResourceAddress* GetResolvedLocation() const;

    static const ResourceAddress& Empty();

    int32_t mKind = kAddressEmpty;
    Symbol mName;
    const ResourceAddress* mpParent = nullptr; // interned; never owned
};

// The same record with the name as text, for callers that need the text (scripts, file
// creation). Parsing produces this form.
class ResourceAddressString {
public:
    ResourceAddressString() = default;
    ResourceAddressString(int32_t kind, String name, const ResourceAddress* parent)
        : mKind(kind), mName(std::move(name)), mpParent(parent) {}
    ResourceAddressString(const String& text);
    ResourceAddressString(const char* text);
    ResourceAddressString(const String& text, int32_t defaultKind);
    ResourceAddressString(const char* text, int32_t defaultKind);

    void Clear() { *this = ResourceAddressString(); }

    // Same rule as ResourceAddress::GetResourceName, on the text (empty text for none).
    String GetResourceName() const;
    // Kind, exact (case-sensitive) name text and parent pointer.
    friend bool operator==(const ResourceAddressString& a, const ResourceAddressString& b) {
        return a.mKind == b.mKind && a.mName == b.mName && a.mpParent == b.mpParent;
    }
    // Orders the hashed forms.
    friend bool operator<(const ResourceAddressString& a, const ResourceAddressString& b);

    // The hashed form's text (names print as Symbol values there too).
    String AsString() const;
    const ResourceAddress* GetResolvedLocation() const;

    int32_t mKind = kAddressEmpty;
    String mName;
    const ResourceAddress* mpParent = nullptr;
};

// Parses text with a default kind into address; remainder receives what follows a
// member's "!" in the nested archive forms (empty otherwise). Failure is the empty
// address.
void ParseResourceAddress(std::string_view text, int32_t defaultKind, ResourceAddressString& address,
                          String& remainder);

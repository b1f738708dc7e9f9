#pragma once
// ActingCommandSequence::Context: one parsed acting command of a dialog line (its
// parameters, actor, channel and type) and the fields the sequence and the dialog code set
// when they place it. The parser is in chore/ActingCommand.cpp.
//
// Description "ActingCommandSequence::Context": lifecycle only, no members. Main thread only.
#include <cstdint>

#include "core/String.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"

class ActingCommandSequence {
public:
    struct Context {
        Context() = default;
        // The default context, then Parse(text, actor).
        Context(const String& text, const String& actor);
        // Member by member; the sequence pointer is copied as it is (it carries no count).
        Context(const Context&) = default;
        Context& operator=(const Context&) = default;
        // Lets go of the sequence pointer without releasing anything.
        ~Context() { mpSequenceData = nullptr; }

        Map<String, String> mParams;
        String mActorName;
        int32_t mLookOrAct = 3;   // 0 acting, 1 look, 3 either
        int32_t mCommandType = 0; // 0 acting or look, 1 stop, 2 pause, 3 silent, 4 alias
        bool mbValid = false;
        // Set by the sequence and the dialog code, never by the parser; not owned.
        void* mpSequenceData = nullptr;
        int32_t mSequenceIndex = 0;
        float mStartTime = 0.0f;
        float mEndTime = 0.0f;

        // Fills the context from one command text (its first 511 bytes, up to a NUL); earlier
        // parameters stay. Stores and answers whether the text formed a whole command.
        bool Parse(const String& text, const String& actor);
        // false when key is absent; else the value's leading number (0 when none) and true.
        bool GetParam(const String& key, float& out) const;

        GE_META_CLASS("ActingCommandSequence::Context", 0) { (void)d; }
    };
};

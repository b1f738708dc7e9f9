#pragma once
// CommandBuilder: makes the engine command of one name. Builders live in one global
// list, in registration order; the engine registers them at start-up and destroys
// them at shutdown. Main thread only.
#include "core/IntrusiveList.h"
#include "core/String.h"

class GameEngineCommand;

class CommandBuilder : public ListNode<CommandBuilder, 0> {
public:
    explicit CommandBuilder(String name) : mName(std::move(name)) {}
    CommandBuilder(const CommandBuilder&) = delete;
    CommandBuilder& operator=(const CommandBuilder&) = delete;
    // Leaves the builder list when still in it.
    virtual ~CommandBuilder();

    virtual String GetName() const { return mName; }
    // A new command, owned by the caller; null when none can be made.
    virtual GameEngineCommand* Create() const = 0;

    // Appends builder at the back of the list and takes it over. False for null and for
    // a builder already listed (it keeps its place).
    static bool Register(CommandBuilder* builder);
    // The first listed builder named name (exact spelling), or null.
    static CommandBuilder* Find(const String& name);
    // Deletes every builder, one by one from the front.
    static void DestroyAll();
    static IntrusiveList<CommandBuilder, 0>& List();

    String mName;
};

template <class Cmd> class CommandBuilder_Typed final : public CommandBuilder {
public:
    using CommandBuilder::CommandBuilder;
    GameEngineCommand* Create() const override { return new Cmd(); }
};

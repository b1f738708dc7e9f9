#include "core/CommandBuilder.h"

CommandBuilder::~CommandBuilder() {
    IntrusiveList<CommandBuilder, 0>& list = List();
    if (list.IsLinked(this)) list.Remove(this);
}

IntrusiveList<CommandBuilder, 0>& CommandBuilder::List() {
    static IntrusiveList<CommandBuilder, 0> list;
    return list;
}

bool CommandBuilder::Register(CommandBuilder* builder) {
    return builder && List().PushBack(builder);
}

CommandBuilder* CommandBuilder::Find(const String& name) {
    for (CommandBuilder* b = List().GetHead(); b; b = IntrusiveList<CommandBuilder, 0>::Next(b))
        if (b->mName == name) return b;
    return nullptr;
}

void CommandBuilder::DestroyAll() {
    IntrusiveList<CommandBuilder, 0>& list = List();
    while (CommandBuilder* b = list.GetHead()) {
        list.Remove(b);
        delete b;
    }
}

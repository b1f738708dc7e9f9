#pragma once
// TextBuffer::Line: one line of a text buffer as line callbacks receive it (the callback's
// argument is described, so a FunctionBase taking a line can name its argument type).
// Description "TextBuffer::Line": one member mLength (int).
#include <cstdint>

#include "meta/MetaClass.h"

struct TextBuffer {
    struct Line {
        int32_t mLength = 0;

        GE_META_CLASS("TextBuffer::Line", 0);
    };
};

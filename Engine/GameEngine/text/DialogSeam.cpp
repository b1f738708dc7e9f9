#include "text/DialogSeam.h"

namespace {
LanguageDialogSeam* gSeam = nullptr;
} // namespace

LanguageDialogSeam& GetLanguageDialogSeam() {
    static LanguageDialogSeam sNone;
    return gSeam ? *gSeam : sNone;
}

void SetLanguageDialogSeam(LanguageDialogSeam* seam) { gSeam = seam; }

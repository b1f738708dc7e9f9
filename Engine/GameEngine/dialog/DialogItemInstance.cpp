#include "dialog/DialogItemInstance.h"

#include "scene/K3Texture.h"

namespace {

int32_t sDialogItemRestarts = 0;

} // namespace

DialogItemInstance::DialogItemInstance(DialogItem* item, const String& name, int32_t dialogInstanceID, int32_t priority)
    : DialogBaseInstance<DialogItem>(item, name, dialogInstanceID, priority) {}

void DialogItemInstance::Play() {
    mbPlaying = true;
    mUpdates = 0;
    mbExchangeDone = false;
}

void DialogItemInstance::Update() {
    if (mbPlaying) ++mUpdates;
}

bool DialogItemInstance::IsFinished(String& link) {
    if (!IsFinished()) return false;
    link = mpElement ? mpElement->mBranchLink : String();
    return true;
}

void DialogItemInstance::Restart() { ++sDialogItemRestarts; }

int32_t DialogItemInstance::GetRestartCount() { return sDialogItemRestarts; }

Handle<K3Texture> DialogItemInstance::GetCurrentTexture() const {
    return mpElement ? mpElement->mhTexture : Handle<K3Texture>();
}

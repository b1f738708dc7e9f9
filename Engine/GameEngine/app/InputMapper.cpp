#include "app/InputMapper.h"

namespace {

bool gInputEnabled = false;
InputMapper::EventQueue gQueue;

} // namespace

bool InputMapper::QueueEvent(int32_t inputCode, int32_t event, float x, float y, Agent* agent,
                             int32_t controllerIndex, InputMapper* targetMapper) {
    if (!gInputEnabled) return false;
    RawEvent raw;
    raw.mInputCode = inputCode;
    raw.mEvent = event;
    raw.mX = x;
    raw.mY = y;
    raw.mControllerIndex = controllerIndex;
    raw.mAgent = agent;
    if (targetMapper && !raw.mTargetMappers.PushBack(targetMapper)) return false;
    return gQueue.PushBack(std::move(raw)) != nullptr;
}

void InputMapper::SetInputEnabled(bool enabled) { gInputEnabled = enabled; }

bool InputMapper::IsInputEnabled() { return gInputEnabled; }

const InputMapper::EventQueue& InputMapper::GetEventQueue() { return gQueue; }

void InputMapper::ClearEventQueue() { gQueue.ClearElements(); }

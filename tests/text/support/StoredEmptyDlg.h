#pragma once
// The stored bytes of an empty dialog graph, made through the graph's description: the
// language tests name graphs without knowing the dialog layer's class.
#include <cstdint>
#include <vector>

#include "scene/support/SceneStreams.h"
#include "text/DlgStandIns.h"

inline std::vector<uint8_t> StoredEmptyDlg() {
    MetaClassDescription* desc = GetMetaClassDescription<Dlg>();
    void* graph = desc->NewObject();
    std::vector<uint8_t> bytes = scenetest::StreamBytesOf(graph, desc);
    desc->DeleteObject(graph);
    return bytes;
}

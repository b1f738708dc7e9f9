#pragma once
// A current language database ("english.langdb") of a few lines in a test's game folder:
// dialog elements read their texts through it.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "meta/Meta.h"
#include "scene/support/SceneStreams.h"
#include "support/MemoryLocation.h"
#include "text/CurrentLanguageDatabase.h"
#include "text/LanguageResource.h"

inline void DialogTestPutEnglishLines(test::MemoryLocation* game,
                                      std::initializer_list<std::pair<int32_t, const char*>> lines) {
    LanguageDatabase db;
    for (const auto& [id, text] : lines) {
        LanguageResource& line = db.mLanguageResources[id];
        line.mId = id;
        line.mText = text;
        line.NoteSerialized();
    }
    game->Put("english.langdb", scenetest::StreamBytesOf(&db, ::GetMetaClassDescription<LanguageDatabase>()));
    SetGameLanguageDatabase("english.langdb");
}

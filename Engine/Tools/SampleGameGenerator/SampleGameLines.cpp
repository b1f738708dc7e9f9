// The sample game's spoken line (see SampleGameData.h): the line database
// "lines_english.landb", the hero's chore speaking its first line and the "caption" text
// agent the room's scripts show the line in.

#include "Tools/SampleGameGenerator/SampleFont.h"
#include "Tools/SampleGameGenerator/SampleGameData.h"
#include "chore/Chore.h"
#include "resource/PropertySet.h"
#include "scene/Scene.h"
#include "text/Font.h"
#include "text/LanguageDB.h"
#include "text/LanguageRes.h"
#include "text/Languages.h"

namespace {

const char* const kSampleLinesCaptionClassFile = "cls_caption.prop";

void BuildSampleLineDatabase(LanguageDB& db) {
    db.miUniqueID = int32_t(kSampleLinesDatabaseID);
    db.mProjectID = 0;
    db.mLanguageResources.clear();
    const struct {
        const char* name;
        const char* text;
    } lines[] = {{kSampleHeroLineFile, "[cheerful] Hello, room!"}, {"hero_bye.lang", "[quietly] Off I go."}};
    uint32_t local = 1;
    for (const auto& line : lines) {
        const uint32_t id = MakeLanguageResID(0, kSampleLinesDatabaseID, local++);
        LanguageRes& res = db.mLanguageResources[MetaULong{id}];
        res.mID = id;
        res.mResName = Symbol(line.name);
        // No mouth animation and no voice: the line is its subtitle, timed by its chore.
        res.mFlags.Set(LanguageRes::eNoAnim);
        LanguageResLocal text;
        text.mPrefix = "HERO";
        text.mText = line.text;
        text.mLocalInfo.mFlags = uint32_t(LanguageIdFromName(Symbol("english")));
        res.mLocalData.PushBack(text);
    }
    db.miNextUniqueID = int32_t(local);
}

} // namespace

bool WriteSampleLines(const Ptr<ResourceConcreteLocation>& location) {
    bool ok;
    {
        LanguageDB db;
        BuildSampleLineDatabase(db);
        ok = WriteSampleObject(location, kSampleLinesFile, &db, GetMetaClassDescription<LanguageDB>());
    }
    // The hero speaks the first line over the whole chore.
    ok &= WriteSampleHeroChore(location, kSampleHeroLineChoreFile, kSampleHeroLineFile,
                               GetMetaClassDescription<LanguageRes>(), kSampleHeroLineSeconds);

    // The caption: the sample font, no text until a line is shown, each font texel a
    // pixel of a 320 x 180 screen.
    PropertySet cls;
    cls.AddParent(Handle<PropertySet>(ResourceAddress("module_text.prop")), false);
    cls.SetKeyValue(Symbol("Text Font"), Handle<Font>(ResourceAddress(kSampleFontFile)), true);
    cls.SetKeyValue(Symbol("Text String"), String(), true);
    cls.SetKeyValue(Symbol("Text Reference Screen Size"), Vector2(320.0f, 180.0f), true);
    ok &= WriteSampleObject(location, kSampleLinesCaptionClassFile, &cls, GetMetaClassDescription<PropertySet>());
    return ok;
}

void AddSampleCaptionRecord(Scene& scene) {
    // Low in cam_main's view, in front of the floor.
    scene.AddAgentInfo(kSampleCaptionAgent, Handle<PropertySet>(ResourceAddress(kSampleLinesCaptionClassFile)),
                       Vector3(0.0f, 0.3f, -1.0f), Quaternion(), false);
}

// The sample game run by the program in this process: the hero's line shows in the
// "caption" text agent, which the subtitle's create callback bound to the line's
// controller, so the part of the text shown follows the line as it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioSystem.h"
#include "scene/Agent.h"
#include "scene/ScriptAgentCalls.h"
#include "support/SampleGameRun.h"
#include "text/RenderObject_Text.h"
#include "text/Subtitle.h"

namespace {

plat::AudioManualClock gSampleCaptionClock;
test::SampleToneStandInDevice gSampleCaptionDevice;

void SampleCaptionSilentOutput(plat::AudioSystem* system) {
    system->setOutputDevice(&gSampleCaptionDevice);
    system->setOutput(plat::kAudioOutputNoSound);
    system->setOutputClock(&gSampleCaptionClock);
}

class SampleGameCaptionRun : public test::SampleGameInProcess {};

TEST_F(SampleGameCaptionRun, TheCaptionShowsTheHerosLineAndRevealsItWithTheLinesController) {
    SoundSystem::SetSetupForTest(&SampleCaptionSilentOutput);
    struct Seen {
        float fraction;
        float expected;
        bool subtitlesController;
        std::string text;
    };
    std::vector<Seen> bound;
    std::string lastText = "(no caption)";
    bool lastBound = true;
    mOnPass = [&] {
        gSampleCaptionClock.Advance(16666667);
        Agent* caption = Agent::FindByName(Symbol("caption"));
        RenderObject_Text* text = caption ? ScriptAgentObject<RenderObject_Text>(Ptr<Agent>(caption)) : nullptr;
        if (!text) return;
        lastText = text->mTextValue.c_str();
        PlaybackController* line = text->mpPlaybackController.get();
        lastBound = line != nullptr;
        if (!line) return;
        Subtitle* subtitle = Subtitle::GetList().GetHead();
        const float reveal = line->GetLength() - 0.75f;
        bound.push_back({text->GetDisplayFraction(), std::clamp(line->GetEffectiveTime() / reveal, 0.0f, 1.0f),
                         subtitle && subtitle->GetController().get() == line, lastText});
    };
    EXPECT_EQ(RunSampleGame(), 0);
    EXPECT_LT(mPasses, kSampleRunFrameLimit) << "the game quits by itself";

    ASSERT_GT(bound.size(), 2u) << "the caption was bound to the line for a while";
    for (size_t i = 0; i < bound.size(); ++i) {
        SCOPED_TRACE(i);
        const Seen& s = bound[i];
        EXPECT_TRUE(s.subtitlesController) << "the caption follows the line's own controller";
        EXPECT_NEAR(s.fraction, s.expected, 1e-5f);
        if (i > 0) {
            EXPECT_GE(s.fraction, bound[i - 1].fraction) << "the reveal never goes back";
        }
    }
    // Somewhere between its start and its end the caption showed only part of the line.
    EXPECT_TRUE(std::any_of(bound.begin(), bound.end(), [](const Seen& s) { return s.fraction > 0.0f && s.fraction < 1.0f; }))
        << "the caption reveals the line as it plays";
    // The text is the line's, its director's comment stripped.
    EXPECT_EQ(bound.back().text, "Hello, room!");
    // The line ended before the hero reached the door: the caption let go and emptied.
    EXPECT_FALSE(lastBound);
    EXPECT_EQ(lastText, "");
}

} // namespace

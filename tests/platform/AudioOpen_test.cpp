// Opening sounds through the file callbacks: Ogg Vorbis decoding in each mode, non-blocking
// opens, and every way an open fails.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "support/AudioTestRig.h"

using namespace plat;
using test::AudioRig;
using test::MemoryFiles;

namespace {

constexpr int kRate = AudioRig::kRate;

struct OggCase {
    const char* name;
    unsigned mode;
};
const OggCase kOggModes[] = {
    {"sample", 0},
    {"compressed sample", kAudioModeCreateCompressedSample},
    {"stream", kAudioModeCreateStream},
};

// Decoded Ogg stays within 3 % (RMS of the difference against the source's RMS, about
// -30 dB) of the tone it was encoded from.
TEST(AudioOpen, OggDecodesCloseToItsSource) {
    const auto tone = test::Sine(1000, kRate);
    const auto ogg = test::EncodeOgg(kRate, 1, kRate, tone);
    ASSERT_FALSE(ogg.empty());
    for (const OggCase& c : kOggModes) {
        SCOPED_TRACE(c.name);
        AudioRig rig;
        MemoryFiles::Get().Add("ogg", ogg);
        AudioSound* sound = rig.Open("ogg", c.mode);
        ASSERT_NE(sound, nullptr);
        unsigned ms = 0;
        ASSERT_EQ(sound->getLength(&ms, kAudioTimeUnitMs), kAudioOk);
        EXPECT_EQ(ms, 1000u);
        rig.Play(sound);
        rig.Mix(1100);
        double diff = 0, source = 0;
        for (uint32_t i = 0; i < uint32_t(kRate); ++i) {
            const double want = tone(i, 0);
            diff += (rig.out[2 * i] - want) * (rig.out[2 * i] - want);
            source += want * want;
        }
        EXPECT_LT(std::sqrt(diff / source), 0.03);
        EXPECT_NEAR(double(test::SilentFrom(rig.out)), double(kRate), 1.0);
    }
}

// The three ways of holding an Ogg file give the same samples, stereo and looped included.
TEST(AudioOpen, OggModesGiveTheSameSamples) {
    const auto fn = [](uint32_t f, int c) { return float(0.4 * std::sin(f * (c ? 0.05 : 0.13))); };
    const auto ogg = test::EncodeOgg(44100, 2, 30000, fn);
    std::vector<std::vector<float>> outputs;
    for (const OggCase& c : kOggModes) {
        AudioRig rig;
        MemoryFiles::Get().Add("ogg", ogg);
        AudioChannel ch = rig.Play(rig.Open("ogg", c.mode | kAudioModeLoopNormal));
        ASSERT_EQ(ch.setLoopCount(1), kAudioOk);
        rig.Mix(2000);
        outputs.push_back(rig.out);
    }
    EXPECT_EQ(outputs[0], outputs[1]) << "compressed sample";
    EXPECT_EQ(outputs[0], outputs[2]) << "stream";
    EXPECT_GT(test::PeakAbs(outputs[0], 1, 0, 1000), 0.1);
}

// A stream's position set while playing reads the file from there.
TEST(AudioOpen, StreamSeeksWhilePlaying) {
    for (bool ogg : {false, true}) {
        SCOPED_TRACE(ogg ? "ogg" : "wav");
        AudioRig rig;
        const auto ramp = [](uint32_t f, int) { return float((f % 4000) / 4000.0 - 0.5); };
        MemoryFiles::Get().Add("s", ogg ? test::EncodeOgg(kRate, 1, kRate, test::Sine(440, kRate))
                                        : test::MakeWav(kRate, 1, 16, kRate, ramp));
        AudioSound* reference = rig.Open("s");
        AudioSound* stream = rig.Open("s", kAudioModeCreateStream);
        AudioChannel a = rig.Play(reference);
        AudioChannel b = rig.Play(stream);
        ASSERT_EQ(b.setVolume(0.0f), kAudioOk);
        rig.Mix(100);
        ASSERT_EQ(a.setPosition(700, kAudioTimeUnitMs), kAudioOk);
        ASSERT_EQ(b.setPosition(700, kAudioTimeUnitMs), kAudioOk);
        ASSERT_EQ(a.setPan(-1), kAudioOk);
        ASSERT_EQ(b.setPan(1), kAudioOk);
        ASSERT_EQ(b.setVolume(1.0f), kAudioOk);
        const size_t from = rig.Frames();
        rig.Mix(200);
        size_t differ = 0;
        for (size_t i = from; i < rig.Frames(); ++i) differ += rig.out[2 * i] != rig.out[2 * i + 1];
        EXPECT_EQ(differ, 0u);
        unsigned ms = 0;
        ASSERT_EQ(b.getPosition(&ms, kAudioTimeUnitMs), kAudioOk);
        EXPECT_EQ(ms, 900u);
    }
}

// A stream plays on one channel at a time: playing it again takes its channel over.
TEST(AudioOpen, ReplayingAStreamStealsItsChannel) {
    AudioRig rig;
    MemoryFiles::Get().Add("s", test::MakeWav(kRate, 1, 16, kRate, test::Sine(500, kRate)));
    AudioSound* stream = rig.Open("s", kAudioModeCreateStream);
    AudioChannel first = rig.Play(stream);
    rig.Mix(100);
    AudioChannel second = rig.Play(stream);
    bool playing = false;
    EXPECT_EQ(first.isPlaying(&playing), kAudioChannelStolen);
    EXPECT_EQ(second.isPlaying(&playing), kAudioOk);
    unsigned ms = 1;
    ASSERT_EQ(second.getPosition(&ms, kAudioTimeUnitMs), kAudioOk);
    EXPECT_EQ(ms, 0u);
    int n = 0;
    ASSERT_EQ(rig.system->getChannelsPlaying(&n), kAudioOk);
    EXPECT_EQ(n, 1);
}

// Waits for a non-blocking open's callback.
struct OpenWatch {
    std::mutex lock;
    std::condition_variable done;
    int calls = 0;
    AudioSound* sound = nullptr;
    AudioResult result = kAudioOk;
    std::thread::id thread;
    int subSounds = -1;

    static OpenWatch*& Current() {
        static OpenWatch* current = nullptr;
        return current;
    }
    static AudioResult Callback(AudioSound* sound, AudioResult result) {
        OpenWatch* w = Current();
        int sub = -1;
        if (result == kAudioOk) sound->getNumSubSounds(&sub);  // as the engine's callback does
        std::lock_guard<std::mutex> hold(w->lock);
        ++w->calls;
        w->sound = sound;
        w->result = result;
        w->thread = std::this_thread::get_id();
        w->subSounds = sub;
        w->done.notify_all();
        return kAudioOk;
    }
    OpenWatch() { Current() = this; }
    ~OpenWatch() { Current() = nullptr; }
    void Wait(int n = 1) {
        std::unique_lock<std::mutex> hold(lock);
        done.wait(hold, [&] { return calls >= n; });
    }
};

TEST(AudioOpen, NonBlockingOpenAnswersNotReadyUntilItCompletes) {
    AudioRig rig;
    OpenWatch watch;
    MemoryFiles::Get().Add("1234/5678", test::MakeWav(kRate, 1, 16, 4800, test::Sine(1000, kRate)));
    MemoryFiles::Get().Hold("1234/5678");
    int marker = 0;
    AudioCreateSoundInfo info;
    info.openCallback = OpenWatch::Callback;
    info.userData = &marker;
    info.suggestedSoundType = 7;
    AudioSound* sound = nullptr;
    ASSERT_EQ(rig.system->createSound("1234/5678", 0x0A00024A | kAudioModeNonBlocking, &info, &sound), kAudioOk);
    ASSERT_NE(sound, nullptr);

    int state = -1;
    ASSERT_EQ(sound->getOpenState(&state, nullptr, nullptr, nullptr), kAudioOk);
    EXPECT_EQ(state, kAudioOpenLoading);
    unsigned ms = 0;
    int count = 0;
    AudioSound* sub = nullptr;
    AudioChannel ch;
    EXPECT_EQ(sound->getLength(&ms, kAudioTimeUnitMs), kAudioNotReady);
    EXPECT_EQ(sound->getNumSubSounds(&count), kAudioNotReady);
    EXPECT_EQ(sound->getSubSound(0, &sub), kAudioNotReady);
    EXPECT_EQ(sound->setLoopCount(-1), kAudioNotReady);
    EXPECT_EQ(sound->setMode(kAudioModeLoopNormal), kAudioNotReady);
    EXPECT_EQ(rig.system->playSound(kAudioChannelFree, sound, true, &ch), kAudioNotReady);
    EXPECT_FALSE(ch);
    void* user = nullptr;
    EXPECT_EQ(sound->getUserData(&user), kAudioOk);
    EXPECT_EQ(user, &marker);
    EXPECT_EQ(watch.calls, 0);

    MemoryFiles::Get().Release();
    watch.Wait();
    EXPECT_EQ(watch.sound, sound);
    EXPECT_EQ(watch.result, kAudioOk);
    EXPECT_NE(watch.thread, std::this_thread::get_id());
    EXPECT_EQ(watch.subSounds, 0);
    ASSERT_EQ(sound->getOpenState(&state, nullptr, nullptr, nullptr), kAudioOk);
    EXPECT_EQ(state, kAudioOpenReady);
    EXPECT_EQ(sound->getLength(&ms, kAudioTimeUnitMs), kAudioOk);
    EXPECT_EQ(ms, 100u);
    EXPECT_EQ(sound->getSubSound(0, &sub), kAudioInvalidArgument);
    EXPECT_EQ(rig.system->playSound(kAudioChannelFree, sound, false, &ch), kAudioOk);
    EXPECT_EQ(MemoryFiles::Get().opens.load(), 1);
}

// Files a sound may be made of, and what opening each answers.
struct BadFile {
    const char* what;
    std::vector<uint8_t> bytes;
    AudioResult expected;
    uint32_t claimedSize = 0;  // the open callback's size, when not the bytes' count
    uint32_t failReadsFrom = UINT32_MAX;
};

std::vector<uint8_t> Wav16() { return test::MakeWav(22050, 1, 16, 2000, test::Sine(440, 22050)); }

std::vector<uint8_t> Patched(std::vector<uint8_t> b, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) b[at++] = v;
    return b;
}

std::vector<BadFile> BadFiles() {
    const auto wav = Wav16();
    const auto ogg = test::EncodeOgg(22050, 1, 4000, test::Sine(440, 22050));
    std::vector<uint8_t> truncated(wav.begin(), wav.begin() + 1000);
    std::vector<uint8_t> oggHalf(ogg.begin(), ogg.begin() + 120);
    std::vector<BadFile> files = {
        {"data chunk running past the end", truncated, kAudioMalformedContent},
        {"data size larger than the file", Patched(wav, 40, {0xFF, 0xFF, 0xFF, 0x7F}), kAudioMalformedContent},
        {"fmt size larger than the file", Patched(wav, 16, {0x00, 0x00, 0x01, 0x00}), kAudioMalformedContent},
        {"no channels", Patched(wav, 22, {0, 0}), kAudioMalformedContent},
        {"block size not channels times width", Patched(wav, 32, {3, 0}), kAudioMalformedContent},
        {"sample width 12 bits", Patched(Patched(wav, 34, {12, 0}), 32, {1, 0}), kAudioMalformedContent},
        {"rate 0", Patched(wav, 24, {0, 0, 0, 0}), kAudioMalformedContent},
        {"six channels", test::MakeWav(22050, 6, 16, 100, test::Sine(440, 22050)), kAudioUnsupportedFormat},
        {"ADPCM", Patched(wav, 20, {2, 0}), kAudioUnsupportedFormat},
        {"RIFF without WAVE", Patched(wav, 8, {'A', 'V', 'I', ' '}), kAudioUnsupportedFormat},
        {"mp3", {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x00, 0, 0, 0, 0}, kAudioUnsupportedFormat},
        {"MIDI", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96, 'M', 'T', 'r', 'k'}, kAudioUnsupportedFormat},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n', '!'}, kAudioUnsupportedFormat},
        {"empty", {}, kAudioMalformedContent},
        {"Ogg cut inside its headers", oggHalf, kAudioMalformedContent},
        // Intended: an Ogg file one byte short ends in a page that fails its checksum, and a
        // damaged file is refused whole rather than played up to the damage.
        {"Ogg cut by its last byte", std::vector<uint8_t>(ogg.begin(), ogg.end() - 1), kAudioMalformedContent},
        {"Ogg page failing its checksum", Patched(ogg, 28, {'X', 'X', 'X', 'X', 'X', 'X', 'X'}), kAudioMalformedContent},
        {"Ogg stream of another codec", test::OggOfPacket({'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0, 0, 0x80, 0xBB, 0, 0, 0, 0, 0}), kAudioUnsupportedFormat},
        {"file shorter than its size and its header say", truncated, kAudioMalformedContent, uint32_t(wav.size())},
        {"read failing in the data", wav, kAudioBadFile, 0, 500},
        {"read failing at once", wav, kAudioBadFile, 0, 0},
    };
    return files;
}

void AddBadFile(const BadFile& f) {
    MemoryFiles::Get().Add("bad", f.bytes);
    if (f.claimedSize) MemoryFiles::Get().ClaimSize("bad", f.claimedSize);
    if (f.failReadsFrom != UINT32_MAX) MemoryFiles::Get().FailReadsFrom("bad", f.failReadsFrom);
}

TEST(AudioOpen, BlockingOpensOfBadFilesFailWithTheirResult) {
    for (const BadFile& f : BadFiles()) {
        SCOPED_TRACE(f.what);
        AudioRig rig;
        AddBadFile(f);
        AudioSound* sound = reinterpret_cast<AudioSound*>(1);
        EXPECT_EQ(rig.system->createSound("bad", 0, nullptr, &sound), f.expected);
        EXPECT_EQ(sound, nullptr);
    }
}

// A stream reads only headers at the open: a data chunk whose bytes cannot be read plays as
// silence instead of failing, so those cases are left out here.
TEST(AudioOpen, BlockingStreamOpensOfBadHeadersFail) {
    for (const BadFile& f : BadFiles()) {
        if (f.failReadsFrom != UINT32_MAX && f.failReadsFrom > 0) continue;
        if (f.claimedSize) continue;
        SCOPED_TRACE(f.what);
        AudioRig rig;
        AddBadFile(f);
        AudioSound* sound = nullptr;
        const AudioResult r = rig.system->createSound("bad", kAudioModeCreateStream, nullptr, &sound);
        if (std::string(f.what) == "data chunk running past the end") {
            EXPECT_EQ(r, kAudioMalformedContent);
        } else {
            EXPECT_EQ(r, f.expected);
        }
        EXPECT_EQ(sound, nullptr);
    }
}

TEST(AudioOpen, NonBlockingOpensOfBadFilesEndInTheErrorState) {
    for (const BadFile& f : BadFiles()) {
        SCOPED_TRACE(f.what);
        AudioRig rig;
        OpenWatch watch;
        AddBadFile(f);
        AudioCreateSoundInfo info;
        info.openCallback = OpenWatch::Callback;
        AudioSound* sound = nullptr;
        ASSERT_EQ(rig.system->createSound("bad", kAudioModeNonBlocking | kAudioModeCreateCompressedSample, &info, &sound), kAudioOk);
        watch.Wait();
        EXPECT_EQ(watch.result, f.expected);
        int state = -1;
        ASSERT_EQ(sound->getOpenState(&state, nullptr, nullptr, nullptr), kAudioOk);
        EXPECT_EQ(state, kAudioOpenError);
        unsigned ms = 0;
        AudioChannel ch;
        EXPECT_EQ(sound->getLength(&ms, kAudioTimeUnitMs), f.expected);
        EXPECT_EQ(rig.system->playSound(kAudioChannelFree, sound, false, &ch), f.expected);
        EXPECT_EQ(sound->release(), kAudioOk);
    }
}

// libvorbis takes a codebook whose codewords are no prefix code, fails to prepare it when
// decoding starts and then decodes with the half-prepared table (a division by zero): such a
// file is refused at the open in every mode.
// Decoding a whole sample is bounded by the file's size (256 bytes of decoded frames a
// file byte, at least 16 MB): a minute of silence fits in a few kilobytes but would decode
// to 21 MB. Streams and compressed samples decode as they play, so they still open.
TEST(AudioOpen, AWholeDecodeIsBoundedByTheFilesSize) {
    const auto silence = [](uint32_t, int) { return 0.0f; };
    const auto ogg = test::EncodeOgg(44100, 2, 60 * 44100, silence, -0.1f);
    ASSERT_FALSE(ogg.empty());
    ASSERT_LT(ogg.size(), 64u * 1024);
    const OggCase cases[] = {{"sample", 0}, {"compressed sample", kAudioModeCreateCompressedSample},
                             {"stream", kAudioModeCreateStream}};
    for (const OggCase& c : cases) {
        SCOPED_TRACE(c.name);
        AudioRig rig;
        MemoryFiles::Get().Add("silence", ogg);
        AudioSound* sound = nullptr;
        const AudioResult r = rig.system->createSound("silence", c.mode, nullptr, &sound);
        if (c.mode == 0) {
            EXPECT_EQ(r, kAudioUnsupportedFormat);
            EXPECT_EQ(sound, nullptr);
            continue;
        }
        ASSERT_EQ(r, kAudioOk);
        unsigned ms = 0;
        EXPECT_EQ(sound->getLength(&ms, kAudioTimeUnitMs), kAudioOk);
        EXPECT_EQ(ms, 60000u);
        sound->release();
    }
}

TEST(AudioOpen, OggWithAnIncompleteCodebookIsRefused) {
    auto ogg = test::EncodeOgg(22050, 1, 4000, test::Sine(440, 22050));
    ASSERT_TRUE(test::BreakFirstCodebook(ogg));
    for (const OggCase& c : kOggModes) {
        SCOPED_TRACE(c.name);
        AudioRig rig;
        MemoryFiles::Get().Add("ogg", ogg);
        AudioSound* sound = nullptr;
        EXPECT_EQ(rig.system->createSound("ogg", c.mode, nullptr, &sound), kAudioMalformedContent);
    }
}

TEST(AudioOpen, MissingFilesAnswerTheOpenCallbacksResult) {
    AudioRig rig;
    AudioSound* sound = nullptr;
    EXPECT_EQ(rig.system->createSound("1/2", 0, nullptr, &sound), kAudioFileNotFound);
    MemoryFiles::Get().SetOpenResult("3/4", kAudioBadFile);
    EXPECT_EQ(rig.system->createSound("3/4", kAudioModeCreateStream, nullptr, &sound), kAudioBadFile);
    EXPECT_EQ(MemoryFiles::Get().openFiles.load(), 0);
}

// Files come only through the callbacks: a real file of that name is never opened.
TEST(AudioOpen, NeverOpensAPathOfTheFileSystem) {
    AudioRig rig;
    char path[] = "/tmp/ge-audio-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    const auto wav = Wav16();
    ASSERT_EQ(::write(fd, wav.data(), wav.size()), ssize_t(wav.size()));
    ::close(fd);
    AudioSound* sound = nullptr;
    EXPECT_EQ(rig.system->createSound(path, 0, nullptr, &sound), kAudioFileNotFound);
    std::remove(path);
}

TEST(AudioOpen, ReleasingADataStarvedStreamCancelsItsRead) {
    AudioRig rig;
    MemoryFiles::Get().Add("s", test::MakeWav(kRate, 1, 16, kRate, test::Sine(500, kRate)));
    AudioSound* stream = rig.Open("s", kAudioModeCreateStream);
    ASSERT_NE(stream, nullptr);
    MemoryFiles::Get().LeavePending("s");  // the file system never answers from now on
    rig.Play(stream);
    while (MemoryFiles::Get().pendingReads.load() == 0) std::this_thread::yield();
    EXPECT_EQ(stream->release(), kAudioOk);
    EXPECT_EQ(MemoryFiles::Get().cancels.load(), 1);
}

TEST(AudioOpen, ReleasingAnOpeningSoundWaitsForIt) {
    AudioRig rig;
    OpenWatch watch;
    MemoryFiles::Get().Add("x", Wav16());
    MemoryFiles::Get().Hold("x");
    AudioCreateSoundInfo info;
    info.openCallback = OpenWatch::Callback;
    AudioSound* a = nullptr;
    AudioSound* b = nullptr;
    ASSERT_EQ(rig.system->createSound("x", kAudioModeNonBlocking, &info, &a), kAudioOk);
    ASSERT_EQ(rig.system->createSound("x", kAudioModeNonBlocking, &info, &b), kAudioOk);
    {
        // The first open is inside the held open callback; the second still queued.
        std::unique_lock<std::mutex> hold(watch.lock);
        while (!MemoryFiles::Get().holding.load()) {
            hold.unlock();
            std::this_thread::yield();
            hold.lock();
        }
    }
    EXPECT_EQ(b->release(), kAudioOk);  // queued: withdrawn without a callback
    std::thread opener([] { MemoryFiles::Get().Release(); });
    EXPECT_EQ(a->release(), kAudioOk);  // waits for the open and its callback
    opener.join();
    EXPECT_EQ(watch.calls, 1);
}

}  // namespace

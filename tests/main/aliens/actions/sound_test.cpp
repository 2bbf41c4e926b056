// Sound commands on the sound manager: the sources and actions of the play
// command, and the running sound.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "main/app/config.h"
#include "main/app/sound.h"
#include "platform/testing.h"
#include "tests/main/aliens/actions/actions_world.h"
#include "tools/zefdata/wav.h"

namespace {

// Starts the sound manager afresh for each test with two generated tones: ZAP plays once and HUM
// loops. The tests run script commands and then look at the voices that the manager holds for
// these samples.
struct Sounds : ActionWorld {
    std::vector<Bytes> images;
    SoundSample* zap = nullptr;
    SoundSample* hum = nullptr;
    void SetUp() override {
        ActionWorld::SetUp();
        // A fixed start time, so that the tests don't depend on the real clock.
        testing_set_clock(5000);
        testing_sound_fail_none();
        SOUND_Shutdown();  // whatever a start-up of the services left running
        // A failed assertion here also skips the test body, which would otherwise work with null
        // samples.
        ASSERT_EQ(SOUND_Init(1), 1);
        // Room for four keeps the list from reallocating in the two push_back calls below, after
        // the manager has been given a pointer into the first image.
        images.reserve(4);
        WavSpec spec;
        images.push_back(write_tone_wav(spec, 441, 0.5, 500));
        zap = SOUND_Load("ZAP", images.back().data(), uint32_t(images.back().size()), 32767, 0);
        images.push_back(write_tone_wav(spec, 441, 0.5, 500));
        hum = SOUND_Load("HUM", images.back().data(), uint32_t(images.back().size()), 32767, SAMPLE_LOOPS);
    }
    void TearDown() override {
        // The manager goes first: its voices hold pointers into alien records, such as origin,
        // frame and owner, and these belong to the world that the base fixture takes down next.
        SOUND_Shutdown();
        ActionWorld::TearDown();
    }
    // SOUND_FindVoice returns one voice at a time, so each voice found is hidden by clearing its
    // sample and the search is repeated. With two voices the third look finds null and the count
    // is 2. The loop stops at three, so more voices than that still count as 3.
    int voices_of(SoundSample* s) {
        int n = 0;
        for (int i = 0; i < 3 && SOUND_FindVoice(s); i++) {
            SoundVoice* v = SOUND_FindVoice(s);
            n++;
            v->sample = nullptr;  // hide it from the next look
            found.push_back({v, s});
        }
        // Gives the hidden voices their sample back; otherwise later searches and stops by sample
        // would miss them.
        for (auto& f : found) f.first->sample = f.second;
        found.clear();
        return n;
    }
    // Scratch list of voices_of, empty between calls.
    std::vector<std::pair<SoundVoice*, SoundSample*>> found;
};

TEST_F(Sounds, TheSourceBitsChooseThePointAndTheMode) {
    // copied is the point expected in the voice's offset, and followed says which vector of the
    // alien its origin must point to.
    struct Case {
        const char* line;
        uint32_t mode;
        Vector copied;
        int followed;  // 0 none, 1 the position, 2 reference point 1
        bool frame;
    } cases[] = {
        {"OP_PLAY_SOUND 0 \"ZAP\"", 0x1000E, {1, 2, 3}, 1, true},
        {"OP_PLAY_SOUND 0x10 4 5 6 \"ZAP\"", 0x4000E, {4, 5, 6}, 1, true},
        {"OP_PLAY_SOUND 0x30 4 5 6 \"ZAP\"", 0x4000E, {4, 5, 6}, 1, true},  // 0x10 wins: three floats
        {"OP_PLAY_SOUND 0x20 1 \"ZAP\"", 0x2000E, {7, 8, 9}, 2, true},
        {"OP_PLAY_SOUND 0x40 4 5 6 \"ZAP\"", 0x1000E, {4, 5, 6}, 0, true},
        {"OP_PLAY_SOUND 0x04 \"ZAP\"", 0x2000E, {1, 2, 3}, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        Alien* a = alien({1, 2, 3});
        // Differs from the position in each coordinate, so a voice that took the wrong source
        // can't pass.
        a->ref_points[1] = {7, 8, 9};
        run(a, k.line);
        SoundVoice* v = SOUND_FindVoice(zap);
        ASSERT_NE(v, nullptr);
        // The top eight bits of the mode are left out of the comparison.
        EXPECT_EQ(v->mode & 0xFFFFFF, k.mode);
        EXPECT_FLOAT_EQ(+v->offset[0], k.copied.x);
        EXPECT_FLOAT_EQ(+v->offset[2], k.copied.z);
        const float* want = k.followed == 1   ? reinterpret_cast<const float*>(&a->position)
                            : k.followed == 2 ? reinterpret_cast<const float*>(&a->ref_points[1])
                                              : nullptr;
        // Compares addresses, not coordinates: the voice must point at the alien's own vector to
        // keep up with it when it moves.
        EXPECT_EQ(+v->origin, want);
        EXPECT_EQ(+v->frame, reinterpret_cast<const float*>(&a->world_matrix));
        EXPECT_EQ(+v->base_volume, 0x7FFF);
        EXPECT_EQ(+v->spare, 50);
        // Just the 0x04 row meets both conditions. The reference point row has the same mode but
        // follows another vector, and its voice isn't tied to the alien's voice field.
        EXPECT_EQ(v->owner == &a->voice, (k.mode == 0x2000E && k.followed == 1));
        // Stopped here so that the search in the next row can't return this row's voice.
        SOUND_StopSample(zap);
        unlink_alien(a);
    }
}

// The low two bits choose the action: 0 starts another voice, 1 restarts, 2 starts one if none is
// playing and 3 stops. 0x80 plays the sound flat, without a place in the world. The counts build
// on each other, so the order of the runs matters.
TEST_F(Sounds, ActionsRestartKeepOrStop) {
    Alien* a = alien();
    run(a, "OP_PLAY_SOUND 0 \"ZAP\"");
    SoundVoice* first = SOUND_FindVoice(zap);
    ASSERT_NE(first, nullptr);
    run(a, "OP_PLAY_SOUND 0x02 \"ZAP\"");
    EXPECT_EQ(voices_of(zap), 1) << "already playing: nothing new";
    run(a, "OP_PLAY_SOUND 0 \"ZAP\"");
    EXPECT_EQ(voices_of(zap), 2);
    run(a, "OP_PLAY_SOUND 0x01 \"ZAP\"");
    EXPECT_EQ(voices_of(zap), 1) << "restarted: the others stopped";
    run(a, "OP_PLAY_SOUND 0x03 \"ZAP\"");
    EXPECT_EQ(voices_of(zap), 0);
    run(a, "OP_PLAY_SOUND 0x80 \"ZAP\"\n OP_PLAY_SOUND 0x82 \"ZAP\"");
    EXPECT_EQ(voices_of(zap), 1) << "flat, then flat once without restart";
    EXPECT_EQ(SOUND_FindVoice(zap)->mode & SND_POSITIONAL, 0u);
    run(a, "OP_PLAY_SOUND 0x81 \"ZAP\"\n OP_PLAY_SOUND 0x83 \"ZAP\"");
    EXPECT_EQ(voices_of(zap), 1) << "flat once with restart; flat stop does nothing";
}

TEST_F(Sounds, AMissingSoundIsReportedAndStillOwned) {
    Alien* a = alien();
    a->instance_id = 4;
    // 0x84 is flat plus the alien's own sound. The name is kept even though no voice could start.
    run(a, "OP_PLAY_SOUND 0x84 \"GONE\"");
    EXPECT_STREQ(a->loop_sound.get(), "GONE");
    EXPECT_EQ(a->voice.get(), nullptr);
    EXPECT_NE(log().find("XT #4 sfx not found: GONE"), std::string::npos) << log();
    // 0x24 asks for reference point 9 as the alien's own sound. The print after it shows that the
    // bad index doesn't end the script.
    run(a, "OP_PLAY_SOUND 0x24 9 \"ZAP\"\n OP_DEBUG_PRINT 0 \"next\"");
    EXPECT_EQ(SOUND_FindVoice(zap), nullptr) << "there is no reference point 9";
    EXPECT_NE(log().find("\"next\""), std::string::npos);
}

TEST_F(Sounds, TheRunningSoundReplacesTheLastAndAnEmptyNameStopsIt) {
    Alien* a = alien({1, 2, 3});
    run(a, "OP_SET_LOOP_SOUND \"HUM\"");
    SoundVoice* v = a->voice;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(+v->sample, hum);
    EXPECT_EQ(v->mode & 0xFFFFFF, 0x2000Eu);
    EXPECT_EQ(+v->origin, reinterpret_cast<const float*>(&a->position));
    // Unlike the play command, which gives the voice the alien's matrix as its frame, the running
    // sound has none.
    EXPECT_EQ(+v->frame, nullptr);
    EXPECT_STREQ(a->loop_sound.get(), "HUM");
    run(a, "OP_SET_LOOP_SOUND \"ZAP\"");
    EXPECT_EQ(SOUND_FindVoice(hum), nullptr) << "the old one stopped";
    EXPECT_EQ(a->voice->sample, zap);
    run(a, "OP_SET_LOOP_SOUND \"\"");
    EXPECT_EQ(a->voice.get(), nullptr);
    EXPECT_EQ(a->loop_sound.get(), nullptr);
    EXPECT_EQ(SOUND_FindVoice(zap), nullptr);
    // The play command logs a missing sample, but this one must stay silent.
    run(a, "OP_SET_LOOP_SOUND \"GONE\"");
    EXPECT_EQ(a->voice.get(), nullptr) << "a missing sample plays nothing";
    EXPECT_EQ(log().find("GONE"), std::string::npos) << "and says nothing";
}

// Every other record of the pool lies at 2 mod 4: the voices of an alien
// there follow its position, reference points and frame through the packed
// record, and the range model reads them each update.
TEST_F(Sounds, VoicesFollowAnAlienAtAnOddSlotOfThePool) {
    // At 135 the volume is half of 0x7FFF, 16383. The second row's point lies 5 further along y in
    // the alien's frame, so it ends at 140 and is quieter.
    struct Case {
        const char* line;
        SoundSample** sample;
        float far;      // the source's distance once the alien is 135 away
        int volume;     // and its volume there
    } cases[] = {
        {"OP_PLAY_SOUND 0x04 \"HUM\"", &hum, 135, 16383},        // its own, at its position
        {"OP_PLAY_SOUND 0x10 0 5 0 \"ZAP\"", &zap, 140, 15671},  // a point of its frame
        {"OP_PLAY_SOUND 0x20 1 \"ZAP\"", &zap, 135, 16383},      // reference point 1
        {"OP_SET_LOOP_SOUND \"HUM\"", &hum, 135, 16383},         // the running sound
    };
    // A listener at the origin with unturned axes, so the distance is simply the source's y.
    const SoundListener here = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        // Takes the first slot of the pool so that the alien under test lands on the second. Both
        // are unlinked at the end of the row, or the next row would not get the same slots.
        Alien* even = alien();
        Alien* a = alien({0, 10, 0});
        ASSERT_EQ(reinterpret_cast<uintptr_t>(&a->position) % 4, 2u) << "the second record of the pool";
        a->world_matrix = Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
        a->ref_points[1] = {0, 10, 0};
        run(a, k.line);
        SoundVoice* v = SOUND_FindVoice(*k.sample);
        ASSERT_NE(v, nullptr);
        SOUND_Update(&here);
        EXPECT_EQ(+v->current_volume, 0x7FFF) << "within 20 of the listener";
        // The fields are changed directly and no script runs, so the new distance can only come
        // from the voice reading through its pointers.
        a->position = {0, 135, 0};
        a->ref_points[1] = {0, 135, 0};
        SOUND_Update(&here);
        EXPECT_FLOAT_EQ(+v->last_distance, k.far);
        EXPECT_EQ(+v->current_volume, k.volume);
        SOUND_StopSample(*k.sample);
        // The voice is stopped and the manager updated while the record it points into is still in
        // the pool.
        SOUND_Update(&here);
        unlink_alien(a);
        unlink_alien(even);
    }
}

}  // namespace

// Commands on the player character, the camera and the level.
#include <cmath>

#include "main/aliens/worldcmd.h"
#include "main/app/text.h"
#include "main/render/cammode.h"
#include "main/render/sky.h"
#include "tests/main/aliens/world/world_fixture.h"

namespace {

using PlayerCommands = WorldCommands;

// Number 50 files the end of the level as a teleport request, while 51, the character code of '3',
// goes to the camera instead. The request stays filed until something clears it, so it is reset
// between the two runs; otherwise the second check would read the first run's value.
TEST_F(PlayerCommands, TheEndOfTheLevelOrACameraCommandBy50) {
    level("end: OP_CAMERA_OR_END 50\n .end\ncam: OP_CAMERA_OR_END 51\n .end\n");
    Alien* a = guard("end", {10, 20, 0}, 45.0f);
    run_alien_script(a);
    EXPECT_EQ(hero->teleport_request.raw(), TELEPORT_END_LEVEL);

    hero->teleport_request = ref32<Arena>::raw(TELEPORT_NONE);
    // Setting script_pos picks the label the next run_alien_script starts from. The tests below
    // use it to run several scripts on one alien.
    a->script_pos = at("cam");
    run_alien_script(a);
    EXPECT_EQ(hero->teleport_request.raw(), TELEPORT_NONE);
    EXPECT_EQ(+hero->camera_character, 'G') << "'3' rides the caller";
    EXPECT_EQ(+hero->heading, 45.0f);
}

TEST_F(PlayerCommands, TeleportsMoveAtOnceOrFileARequest) {
    level("here: OP_TELEPORT_PLAYER \"\" 1 2 3 90\n .end\n"
          "there: OP_TELEPORT_PLAYER \"ROOM2\" 4 5 6 180\n .end\n"
          "by: OP_TELEPORT_PLAYER_BY \"\" \"ROOM3\" 0 0 10 90\n .end\n"
          "same: OP_TELEPORT_PLAYER_BY \"ROOM2\"\n .end\n"
          "bad: OP_TELEPORT_PLAYER \"NOWHERE\" 0 0 0 0\n OP_DEBUG_PRINT 0 \"after\"\n .end\n");
    Alien* a = alien_at("here");
    run_alien_script(a);
    EXPECT_EQ(+hero->position.z, 3.0f);
    EXPECT_EQ(+hero->prev_position.y, 2.0f);
    EXPECT_EQ(+hero->heading, 90.0f);
    EXPECT_EQ(world_record.flashes, 1);
    EXPECT_EQ(world_record.flash_count, 5);
    EXPECT_EQ(world_record.flash_frames, 1);
    EXPECT_EQ(hero->teleport_request.raw(), TELEPORT_NONE);

    // This label names another arena, so only the request, its point and its heading are stored.
    // The hero keeps the position (1, 2, 3) and heading 90 of the first teleport, and the next two
    // labels count from those.
    a->script_pos = at("there");
    run_alien_script(a);
    EXPECT_EQ(hero->teleport_request.get(), &arenas[1]);
    EXPECT_EQ(+hero->teleport_point.x, 4.0f);
    EXPECT_EQ(+hero->teleport_heading, 180.0f);
    EXPECT_EQ(+hero->position.x, 1.0f) << "only a request";

    // The offset is added to where the hero stands, not to the point filed just before: 3 + 10 =
    // 13 for z, and 90 + 90 = 180 for the heading.
    a->script_pos = at("by");
    run_alien_script(a);
    EXPECT_EQ(hero->teleport_request.get(), &arenas[2]);
    EXPECT_EQ(+hero->teleport_point.z, 13.0f) << "lifted by 10";
    EXPECT_EQ(+hero->teleport_point.x, 1.0f);
    EXPECT_EQ(+hero->teleport_heading, 180.0f) << "turned by 90";

    // With no offsets given, the request takes the hero's own point and heading unchanged.
    a->script_pos = at("same");
    run_alien_script(a);
    EXPECT_EQ(hero->teleport_request.get(), &arenas[1]);
    EXPECT_EQ(+hero->teleport_point.y, 2.0f);
    EXPECT_EQ(+hero->teleport_heading, 90.0f);

    a->script_pos = at("bad");
    // A depth of 2 makes the reset visible. An unknown arena name stops the script for good: the
    // next command does not run, the position becomes null and the depth returns to 0.
    a->gosub_depth = 2;
    run_alien_script(a);
    EXPECT_NE(log().find("Teleport NOWHERE not found"), std::string::npos);
    EXPECT_EQ(log().find("\"after\""), std::string::npos);
    EXPECT_EQ(a->script_pos.get(), nullptr);
    EXPECT_EQ(+a->gosub_depth, 0);
}

// A heading a teleport stores comes onto the circle (one that is no number
// is 0, logged); a position that is no number is logged and not taken: the
// hero stays and no request is filed.
TEST_F(PlayerCommands, TeleportHeadingsComeOntoTheCircleAndAPositionThatIsNoNumberIsNotTaken) {
    level("here: OP_TELEPORT_PLAYER \"\" 1 2 3 450\n .end\n"
          "there: OP_TELEPORT_PLAYER \"ROOM2\" 4 5 6 -90\n .end\n"
          "by: OP_TELEPORT_PLAYER_BY \"\" \"ROOM3\" 0 0 10 inf\n .end\n"
          "far: OP_TELEPORT_PLAYER \"ROOM2\" 4 5 6 1e30\n .end\n"
          "nan_here: OP_TELEPORT_PLAYER \"\" 7 nan 9 0\n .end\n"
          "inf_there: OP_TELEPORT_PLAYER \"ROOM2\" inf 5 6 0\n .end\n"
          "inf_by: OP_TELEPORT_PLAYER_BY \"\" \"ROOM3\" 0 -inf 0 0\n .end\n");
    const struct {
        const char* label;
        bool request;  // else at once
        float heading;
    } headings[] = {{"here", false, 90.0f}, {"there", true, 270.0f}, {"by", true, 0.0f}};
    Alien* a = alien_at("here");
    for (const auto& h : headings) {
        SCOPED_TRACE(h.label);
        // Starting from 45, which no case expects, shows that the immediate teleport really writes
        // the heading. The wraps are 450 - 360 = 90 and -90 + 360 = 270; 45 + inf is still inf,
        // and becomes 0.
        hero->heading = 45.0f;
        a->script_pos = at(h.label);
        run_alien_script(a);
        EXPECT_EQ(h.request ? +hero->teleport_heading : +hero->heading, h.heading);
    }
    EXPECT_NE(log().find("angle inf wrapped to 0"), std::string::npos);
    a->script_pos = at("far");
    run_alien_script(a);
    EXPECT_GE(+hero->teleport_heading, 0.0f);
    EXPECT_LT(+hero->teleport_heading, 360.0f) << "1e30 comes onto the circle";

    // The labels above moved the hero and left a request filed. Both are put back to known values
    // so that any change made by the three refused teleports shows.
    hero->teleport_request = ref32<Arena>::raw(TELEPORT_NONE);
    hero->position = {1, 2, 3};
    for (const char* label : {"nan_here", "inf_there", "inf_by"}) {
        SCOPED_TRACE(label);
        a->script_pos = at(label);
        run_alien_script(a);
        const Vector p = hero->position;
        EXPECT_EQ(p.x, 1.0f);
        EXPECT_EQ(p.y, 2.0f);
        EXPECT_EQ(hero->teleport_request.raw(), TELEPORT_NONE);
    }
    const std::string l = log();
    int refused = 0;
    // Each search starts one character past the last hit, so every refusal is counted once: one
    // for each of the three labels.
    for (size_t at = l.find("not taken"); at != std::string::npos; at = l.find("not taken", at + 1)) refused++;
    EXPECT_EQ(refused, 3);
}

TEST_F(PlayerCommands, AKnockBackPushesOnceAndLeavesSniperMode) {
    level("frame: OP_KNOCK_PLAYER 0 30 0 6\n .end\naway: OP_KNOCK_PLAYER 1 30 4\n .end\n");
    Alien* a = guard("frame", {0, 0, 0}, 0.0f);
    hero->player_firing = 1;
    // The push is given per second but stored per frame, so 30 over a frame of 1/30 becomes 1.
    run_alien_script(a);
    // Heading 0: (-a cos h - b sin h, -b cos h - a sin h) = (-30, 0) a second.
    EXPECT_NEAR(+hero->knockback[0], -1.0f, 1e-5);
    EXPECT_EQ(+hero->vertical_speed, 6.0f);
    EXPECT_EQ(+hero->anim_state, 901);
    EXPECT_EQ(+hero->anim_priority, 9);
    EXPECT_EQ(+hero->player_firing, 0);

    // Already knocked: sniper mode still ends, nothing is added.
    hero->sniper_mode = 1;
    // The animation state and priority from the first knock still stand, and they mark the hero as
    // already knocked. Had the second push counted, the vertical speed would have risen from 6 to
    // 10.
    a->script_pos = at("away");
    run_alien_script(a);
    EXPECT_EQ(+hero->sniper_mode, 0);
    EXPECT_NEAR(+hero->knockback[0], -1.0f, 1e-5);
    EXPECT_EQ(+hero->vertical_speed, 6.0f);

    // Away from the alien along the line to the player.
    hero->anim_priority = 0;
    hero->anim_state = 0;
    hero->knockback[0] = hero->knockback[1] = 0;
    hero->position = {0, 50, 0};
    a->script_pos = at("away");
    run_alien_script(a);
    EXPECT_NEAR(+hero->knockback[1], 1.0f, 1e-5);
    EXPECT_NEAR(+hero->knockback[0], 0.0f, 1e-5);
    // The vertical speed was not cleared with the rest, so the upward part is seen to add to it: 6
    // + 4 = 10.
    EXPECT_EQ(+hero->vertical_speed, 10.0f);

    // With a lure out the push still runs along the line to the hero, not
    // to the lure that stands in for him.
    Alien* lure = guard("frame", {10, 0, 0}, 0.0f);
    // The lure lies on the x axis and the hero on the y axis, so a push aimed by the lure would
    // show up in knockback[0] instead of knockback[1].
    lure_alien = lure;
    hero->anim_priority = 0;
    hero->anim_state = 0;
    hero->knockback[0] = hero->knockback[1] = 0;
    hero->position = {0, 10, 0};
    a->script_pos = at("away");
    run_alien_script(a);
    lure_alien = nullptr;
    EXPECT_NEAR(+hero->knockback[0], 0.0f, 1e-5);
    EXPECT_NEAR(+hero->knockback[1], 1.0f, 1e-5);
}

TEST_F(PlayerCommands, TheShieldAndTheHurtFlash) {
    // Mode 0 sets the shield time and mode 1 adds to it, 2.0 + 0.5 = 2.5. Flash 1 does nothing
    // while a shield runs, but flash 3 sets 3.0 even then.
    level("shield: OP_SHIELD 0 2.0\n OP_HURT_FLASH 1\n .end\n"
          "more: OP_SHIELD 1 0.5\n .end\n"
          "set: OP_HURT_FLASH 3\n .end\n"
          "flash: OP_HURT_FLASH 1\n .end\n");
    Alien* a = alien_at("shield");
    hero->hit_stun = 0.5f;
    run_alien_script(a);
    EXPECT_EQ(+hero->invulnerable_time, 2.0f);
    EXPECT_EQ(+hero->hit_stun, 0.5f) << "no flash under a shield";
    a->script_pos = at("more");
    run_alien_script(a);
    EXPECT_EQ(+hero->invulnerable_time, 2.5f);
    a->script_pos = at("set");
    run_alien_script(a);
    EXPECT_EQ(+hero->hit_stun, 3.0f);
    // The shield has to be gone before flash 1 can act, since time left on it would block the
    // flash as in the first script.
    hero->invulnerable_time = 0;
    a->script_pos = at("flash");
    run_alien_script(a);
    EXPECT_EQ(+hero->hit_stun, 5.0f);
}

TEST_F(PlayerCommands, TheTargetBarShowsThroughTheArenasScriptAlien) {
    level("var: OP_TARGET_BAR 1 2 0 10 100\n .end\n"
          "slot: OP_TARGET_BAR 0 17 250\n .end\n"
          "none: OP_TARGET_BAR 0 0 250\n .end\n"
          "flat: OP_TARGET_BAR 1 9 4 4 60\n .end\n");
    const float v = 2.5f;
    // The float's bits are copied as they stand, because the command reads this variable as a
    // float. The bar runs down as the value rises: 2.5 is a quarter of the range 0 to 10, which
    // leaves 75 of 100.
    memcpy(&arenas[0].script_vars[2], &v, 4);
    Alien* a = alien_at("var");
    run_alien_script(a);
    EXPECT_EQ(+hero->health_bar_timer, 0.0f) << "not firing: nothing";
    EXPECT_EQ(hero->health_bar_alien.get(), nullptr);

    hero->player_firing = 1;
    a->script_pos = at("var");
    run_alien_script(a);
    Alien* bar = &arenas[0].script_alien;
    EXPECT_EQ(hero->health_bar_alien.get(), bar);
    EXPECT_EQ(+hero->health_bar_timer, 1.0f);
    EXPECT_EQ(+bar->hit_points, 75);
    EXPECT_EQ(+bar->max_hit_points, 100);
    EXPECT_EQ(+bar->in_use, 1);

    // For a slot the bar shows the given total less the slot's damage, 250 - 300 = -50. The value
    // is kept below 0 rather than cut off, and only the timer hides the bar.
    arenas[0].part_damage[0] = 300;
    a->script_pos = at("slot");
    run_alien_script(a);
    EXPECT_EQ(+bar->hit_points, -50) << "slot 17 is slot 1";
    EXPECT_EQ(+hero->health_bar_timer, 0.0f) << "hidden at 0 or less";

    // The timer was just put to 0, so it is raised by hand; otherwise a command that does nothing
    // would look the same as one that hides the bar.
    hero->health_bar_timer = 1.0f;
    a->script_pos = at("none");
    run_alien_script(a);
    EXPECT_EQ(+hero->health_bar_timer, 1.0f) << "slot 0 shows nothing";

    // Both ends of the range are 4, so a share of it would mean dividing by 0. The full 60 is
    // shown instead.
    a->script_pos = at("flat");
    run_alien_script(a);
    EXPECT_EQ(+bar->hit_points, 60) << "an empty range shows the whole bar";
}

TEST_F(PlayerCommands, TheCameraPitchEndsTheCallAndTheZoomRisesInTheScope) {
    level("s: OP_SET_CAMERA_PITCH 12\n OP_DEBUG_PRINT 0 \"after\"\n .end\n"
          "z: OP_SNIPER_ZOOM 5\n .end\n");
    Alien* a = alien_at("s");
    run_alien_script(a);
    EXPECT_EQ(+arenas[0].camera_pitch, 12.0f);
    EXPECT_EQ(log().find("\"after\""), std::string::npos);
    EXPECT_EQ(a->script_pos.get(), at("s")) << "the next call starts there again";

    // The pitch command left the script standing at its own label, so the next script has to be
    // chosen by hand.
    a->script_pos = at("z");
    run_alien_script(a);
    EXPECT_EQ(+camera->zoom, 2.4f) << "not in sniper mode";
    hero->sniper_mode = 1;
    hero->scope_phase = 1;
    // script_pos is not set again: the call before reached .end and left the alien to start from
    // the same label. Only the sniper mode and scope phase differ between the two runs.
    run_alien_script(a);
    EXPECT_EQ(+camera->zoom, 5.0f);
}

TEST_F(PlayerCommands, LookingAtTheAlienEasesThePitch) {
    level("s: OP_LOOK_AT_ALIEN 1 0\n .end\n");
    // This is the arena's own pitch, which the camera eases toward when the alien gives no target.
    // It differs from 0 so that the fallback can be told from a target of 0.
    arenas[0].camera_pitch = 4.0f;
    struct Case {
        const char* what;
        float heading;       // the player's; the alien lies at 0 from him
        float alien_z;
        float target;        // the pitch eased toward
    } cases[] = {
        {"facing away", 120.0f, 100.0f, 4.0f},
        {"below the player", 0.0f, -5.0f, 4.0f},
        // 100 away and 100 up: 45 degrees up, scaled by (120 - 60) / 120.
        {"60 degrees off", 60.0f, 100.0f, -22.5f},
        {"straight at it, limited", 0.0f, 100.0f, -30.0f},
    };
    for (const Case& k : cases) {
        Alien* a = guard("s", {100, 0, k.alien_z});
        hero->position = {0, 0, 0};
        hero->heading = k.heading;
        // Every case eases from 10, since the run before has moved the pitch. Each call keeps 85%
        // and takes 15% of the target: at 60 degrees off, 8.5 - 3.375 = 5.125; straight at it, the
        // 45 degrees are limited to 30, giving 8.5 - 4.5 = 4.
        camera->pitch = 10.0f;
        camera->pitch_hold = 0;
        run_alien_script(a);
        EXPECT_NEAR(+camera->pitch, 0.85f * 10.0f + 0.15f * k.target, 1e-3) << k.what;
        EXPECT_EQ(+camera->pitch_hold, 1) << k.what;
    }
    hero->sniper_mode = 1;
    camera->pitch_hold = 0;
    Alien* a = guard("s", {100, 0, 100});
    run_alien_script(a);
    EXPECT_EQ(+camera->pitch_hold, 0) << "nothing in sniper mode";
}

TEST_F(PlayerCommands, SlideZonesByTheirHotspots) {
    Hotspot* spots = static_cast<Hotspot*>(space_calloc(2 * sizeof(Hotspot)));
    Hotspot h = {};
    h.type = 9;
    const float box[6] = {0, 0, 0, 10, 10, 10};
    memcpy(h.box, box, sizeof box);
    // The zone goes in the second place and the first stays zeroed, so the command has to look
    // past a hotspot of another type to find it.
    spots[1] = h;
    arenas[0].hotspots = spots;
    arenas[0].hotspot_count = 2;
    level("on: OP_SLIDE_ZONE 1 90 2\n .end\noff: OP_SLIDE_ZONE 0\n .end\nback: OP_SLIDE_ZONE 1 -90 2\n .end\n");
    Alien* a = alien_at("on");
    hero->position = {10, 10, 10};  // on the box's corner: inside
    run_alien_script(a);
    EXPECT_EQ(+hero->safe_fall, 1);
    EXPECT_NEAR(+hero->vertical_speed, -128.0f / 30, 1e-4) << "neither allowed nor on a floor: pressed down";
    EXPECT_EQ(+hero->sliding, 0);

    // Only a hero who is already sliding is turned to the zone's heading; the run before left him
    // not sliding. -90 is stored as 270.
    hero->sliding = 1;
    a->script_pos = at("on");
    run_alien_script(a);
    EXPECT_EQ(+hero->heading, 90.0f);
    a->script_pos = at("back");
    run_alien_script(a);
    EXPECT_EQ(+hero->heading, 270.0f) << "onto the circle";

    // A priority of 9 is set so that its clearing can be seen when the slide is switched off.
    hero->anim_priority = 9;
    a->script_pos = at("off");
    run_alien_script(a);
    EXPECT_EQ(+hero->sliding, 0);
    EXPECT_EQ(+hero->anim_priority, 0);

    // safe_fall is still 1 from the runs inside the zone, so it is cleared first. At x 11 the hero
    // is one unit past the box's edge at 10.
    hero->safe_fall = 0;
    hero->position = {11, 0, 0};
    a->script_pos = at("on");
    run_alien_script(a);
    EXPECT_EQ(+hero->safe_fall, 0) << "outside every zone";
    space_free(spots);
}

TEST_F(PlayerCommands, TheBackgroundTheCounterAndAMissingMessage) {
    // Both adds are 5, but only the one to statistic 1 reaches level_stats[4]; if both did, it
    // would read 10. The missing message is logged and shows nothing else here.
    level("s: OP_SET_BACKGROUND -3\n OP_ADD_STAT 1 5\n OP_ADD_STAT 2 5\n OP_MESSAGE 0 \"NOKEY\" 2.0\n .end\n");
    Alien* a = alien_at("s");
    run_alien_script(a);
    EXPECT_EQ(background_mode, -3);
    EXPECT_EQ(+hero->level_stats[4], 5);
    EXPECT_NE(log().find("Message NOKEY not found"), std::string::npos);
    // The mode is not part of the hero or the arenas, so the test puts it back itself.
    background_mode = 0;
}

// Large adds go round the counter as a 32-bit word.
TEST_F(PlayerCommands, TheStatisticsCounterWrapsAsAThirtyTwoBitWord) {
    level("s: OP_ADD_STAT 1 2147483647\n OP_ADD_STAT 1 2147483647\n OP_ADD_STAT 1 3\n OP_ADD_STAT 1 -2147483648\n"
          " OP_ADD_STAT 1 -2147483648\n OP_ADD_STAT 1 -2\n .end\n");
    hero->level_stats[4] = 0;
    // The counter goes 2147483647, -2, 1, -2147483647, 1, -1. It passes the limit in both
    // directions, which a counter that stops at its largest value would not survive.
    run_alien_script(alien_at("s"));
    EXPECT_EQ(+hero->level_stats[4], -1) << "2 x INT_MAX + 3 is 1; two INT_MIN add nothing; 1 - 2";
}

}  // namespace

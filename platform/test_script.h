// Scripted whole-program runs: input read from a file and delivered as the
// host would deliver it, and screenshots of the visible screen.
//
// ZEF_TEST_SCRIPT names a text file of lines "WHEN WHAT ARGS"; '#' at the
// start of a line, or after the fields, begins a comment. WHEN is the
// milliseconds of the platform clock since the script was read (the virtual
// clock in whole-program tests), or "@N" for the N-th pass of the message
// pump (the N-th time its queue ran empty), for stretches in which no one
// waits and the clock stands still. Lines are delivered in file order, each
// once it is due. WHAT and ARGS:
//   down CODE, up CODE     a key by set-1 scan code; 128 + code for an
//                          extended key (the arrows are 200, 203, 205, 208)
//   mouse DX DY            relative motion
//   button B down|up       mouse button 0 left, 1 right, 2 middle, 3 side
//   joy X Y Z R U V BITS   one joystick (axes 0..65535, centre 32767, and the
//                          button bits); the first such line plugs it in
// A line that does not read is reported on standard error once and skipped.
//
// ZEF_TEST_SHOTS lists pump passes ("40,95"): after each of them the visible
// screen is written through its shown palette as "zef_shot_PASS.ppm" (P6,
// 640 x 480) into the current directory. An entry "sN" takes the screen as
// the N-th show of it (a flip, or a blit or palette change on the visible
// surface) left it, as "zef_shot_sN.ppm": the screens shown within one pass.
#pragma once

// Delivers every line that is due; the host calls it whenever it looks for
// events.
void test_script_poll();
// Counts a pass of the message pump and takes the screenshots due.
void test_script_pump_pass();
// Counts a show of the screen and takes the screenshots due.
void test_script_screen_shown();
// Forgets the script and the shots, so that the next poll reads the
// environment again (tests).
void test_script_reset();

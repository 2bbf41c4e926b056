// The frame-rate governor and the game clock.
#pragma once

// A paced 34 ms step for menus and fades, whatever the frame hold is set to.
void wait_one_frame();
